#pragma once
// Run requests, resets and looping: whether the simulation restarts, resumes
// from the cached loop state, advances one step or stands still, decided once
// a frame from the run request, the Simulation node and the step counter.
#include <cstdint>

#include "cindrova2/app/app.h"
#include "cindrova2/simulator/records.h"

namespace nodes {
struct Node_Simulation;
}

namespace cindrova2 {

struct Project;

// The run request of the application state (app().setup.run_request): 0
// none, 1 soft reset, 2 hard reset, 3 single step. Commands and export start
// write it; the set-up consumes it. app().setup.setup_ready is false until
// the first set-up has decided; while false the next set-up hard-resets.
enum : int64_t { RUN_REQUEST_NONE = 0, RUN_REQUEST_SOFT_RESET = 1, RUN_REQUEST_HARD_RESET = 2, RUN_REQUEST_STEP = 3 };

// The time step, simulation mode, looping mode, loop bounds and repeat count
// from the Simulation node and the project's loop region. Answers the
// simulation mode the previous set-up left in the context.
cindrova_simulator::Simulation_Mode setup_timing_inputs(const nodes::Node_Simulation* sim, const Project* project,
                                                        cindrova_simulator::Simulation_Context& sc);

// The decision: resets, stepping, the times, freeze, the looped counters and
// the loop flags; consumes the run request and sets app().setup.setup_ready.
void setup_run_request(Project* project, const nodes::Node_Simulation* sim, cindrova_simulator::Simulation_Context& sc,
                       cindrova_simulator::Simulation_Mode previous_mode);

// For every moving node of the project's graph the current transform becomes
// the previous one (an Emitter: Particles node first shifts its previous
// transform into the penultimate one; an Import node copies its current
// transform into the previous one).
void store_previous_transforms(Project* project);

}  // namespace cindrova2
