#include "cindrova2/simulator_setup/simulator_setup_run.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

#include "base/log.h"
#include "cindrova2/nodes/node_collider.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_shape_transform.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"
#include "graph/queries.h"

namespace cindrova2 {

using cindrova_simulator::Blending_Mode;
using cindrova_simulator::Simulation_Context;
using cindrova_simulator::Simulation_Looping_Mode;
using cindrova_simulator::Simulation_Mode;

namespace {

// The shortest text that reads back as the same number.
std::string number_text(double value) {
    char buffer[64];
    auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::string("?");
}


}  // namespace

Simulation_Mode setup_timing_inputs(const nodes::Node_Simulation* sim, const Project* project, Simulation_Context& sc) {
    sc.timestep = float(sim->timestep);
    const Simulation_Mode previous_mode = sc.simulation_mode;
    sc.simulation_mode = sim->simulation_mode;
    sc.looping_mode = sim->looping_mode;
    for (int k = 0; k < 2; k++) sc.loop_bounds[k] = round_to_i64(project->settings.loop_region[k] * sim->timestep);
    sc.repeat_frames = truncate_to_i64(sim->repeat_frames.value);
    return previous_mode;
}

void setup_run_request(Project* project, const nodes::Node_Simulation* sim, Simulation_Context& sc,
                       Simulation_Mode previous_mode) {
    const int64_t r = app().setup.run_request;
    bool hard = !app().setup.setup_ready || previous_mode != sc.simulation_mode || r == RUN_REQUEST_HARD_RESET;
    bool soft = r == RUN_REQUEST_SOFT_RESET;
    if (soft && !(sc.looping_mode == Simulation_Looping_Mode::Loop_Simulation && sc.steps > sc.loop_bounds[1])) {
        soft = false;
        hard = true;
    }
    if (sc.looping_mode == Simulation_Looping_Mode::Repeat_Simulation && sc.steps >= sc.repeat_frames) hard = true;

    if (hard) {
        sc.should_hard_reset = true;
        sc.should_soft_reset = false;
        sc.should_step = false;
        app().setup.run_request = RUN_REQUEST_NONE;
        store_previous_transforms(project);
        sc.steps = 0;
        sc.simulation_time = 0;
    } else {
        sc.should_hard_reset = false;
        sc.should_soft_reset = soft;
        sc.should_step = (project->playing || r == RUN_REQUEST_STEP) && !soft;
        app().setup.run_request = RUN_REQUEST_NONE;
        if (soft) {
            sc.steps = sc.loop_bounds[1] + 1;
            sc.simulation_time = sc.simulation_time_second_interval;
            sc.simulation_time_secondary = sc.simulation_time_first_interval;
        } else if (sc.should_step) {
            sc.steps += 1;
            // A zero time step would make the time infinite; the node keeps it
            // at 1 Hz or more, this only guards a record written elsewhere.
            if (sc.timestep > 0) sc.simulation_time += 1.0 / double(sc.timestep);
        }
    }

    sc.is_frozen = sim->freeze_simulation;
    if (sc.is_frozen && sc.looping_mode != Simulation_Looping_Mode::Loop_Simulation) sc.should_step = false;
    sc.fast_upscaler = sim->fast_upscaler;
    const bool active = hard || sc.should_soft_reset || sc.should_step;

    if (sc.looping_mode == Simulation_Looping_Mode::Loop_Simulation) {
        const int64_t b0 = sc.loop_bounds[0];
        // A reversed loop region counts as a loop of one step, so that the
        // arithmetic never divides by zero.
        const int64_t length = std::max<int64_t>(0, sc.loop_bounds[1] - b0);
        const int64_t period = length + 1;
        const int64_t d = std::max<int64_t>(0, sc.steps - b0);
        sc.looped_cycles_count = d / period;
        sc.looped_progress_steps = d % period;
        sc.looped_absolute_steps = std::min(b0, sc.steps) + sc.looped_progress_steps;
        sc.looped_progress_fraction = length > 0 ? float(sc.looped_progress_steps) / float(length) : 0.0f;
        const bool boundary = sc.steps >= b0 && sc.looped_progress_steps == 0;
        if (boundary) {
            if (sc.looped_cycles_count != 0) {
                sc.simulation_time_second_interval = sc.simulation_time_secondary;
                sc.simulation_time_secondary = sc.simulation_time_first_interval;
                sc.simulation_time = sc.simulation_time_first_interval;
                log_info("%lld Reverted time intervals %s %s", (long long)sc.steps,
                         number_text(sc.simulation_time_first_interval).c_str(),
                         number_text(sc.simulation_time_second_interval).c_str());
            } else {
                sc.simulation_time_first_interval = sc.simulation_time;
                sc.simulation_time_secondary = sc.simulation_time;
                log_info("%lld Cached first time interval time:  %s", (long long)sc.steps,
                         number_text(sc.simulation_time_first_interval).c_str());
            }
        }
        sc.should_step_loop = sc.should_step && sc.steps >= b0;
        sc.should_reset_loop = sc.should_step_loop && boundary;
        sc.should_capture_loop = (hard || sc.should_step) && boundary && sc.looped_cycles_count == 0;
        sc.should_blend_loop = active && sc.looped_cycles_count != 0;
        sc.should_display_first_interval = sc.blending_mode == Blending_Mode::First_Interval && sc.steps >= b0;
        sc.should_display_static_blend = sc.blending_mode == Blending_Mode::Static_Blend && sc.steps > sc.loop_bounds[1];
    } else {
        sc.looped_progress_steps = 0;
        sc.looped_cycles_count = 0;
        sc.looped_absolute_steps = sc.steps;
        sc.looped_progress_fraction = 0;
        sc.should_step_loop = false;
        sc.should_reset_loop = false;
        sc.should_capture_loop = false;
        sc.should_blend_loop = false;
        sc.should_display_first_interval = false;
        sc.should_display_static_blend = false;
    }
    app().setup.setup_ready = true;
}

void store_previous_transforms(Project* project) {
    if (!project || !project->graph) return;
    // The top-level graph only: the set-up reads the previous values of these nodes.
    for (graph::Node* n : project->graph->nodes) {
        if (auto* d = graph::node_as<nodes::Node_Emitter>(n)) {
            d->previous_transform = d->transform;
        } else if (auto* d = graph::node_as<nodes::Node_Shape_Transform>(n)) {
            d->previous_transform = d->transform;
        } else if (auto* d = graph::node_as<nodes::Node_Collider>(n)) {
            d->previous_transform = d->transform;
        } else if (auto* d = graph::node_as<nodes::Node_Particles_Emitter>(n)) {
            d->penultimate_transform = d->previous_transform;
            d->previous_transform = d->transform;
        } else if (auto* d = graph::node_as<nodes::Node_Shape_Primitive>(n)) {
            d->penultimate_transform = d->previous_transform;
            d->previous_transform = d->transform;
            d->previous_radius = d->sphere_radius;
        } else if (auto* d = graph::node_as<nodes::Node_Import>(n)) {
            d->prev_xform = d->curr_xform;
        } else if (auto* d = graph::node_as<nodes::Node_Simulation>(n)) {
            d->previous_transform = d->transform;
        }
    }
}

}  // namespace cindrova2
