#include "cindrova2/simulator_setup/simulator_setup_forces.h"

#include <algorithm>
#include <bit>

#include "base/half.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"
#include "cindrova2/simulator_setup/simulator_setup_shapes.h"

namespace cindrova2 {

using cindrova_simulator::Force;

namespace {

uint32_t half_pair(double low, double high) {
    return uint32_t(base::half_from_float(float(low))) | (uint32_t(base::half_from_float(float(high))) << 16);
}

// Shared by every kind: the mask weights and thresholds, the display flag.
template <class F> void pack_weighting(const F* f, Force* out) {
    out->weighting_params[0] = half_pair(f->weighting_smoke * 0.01, f->weighting_temperature * 0.01);
    out->weighting_params[1] = half_pair(f->weighting_velocity * 0.01, f->weighting_constant * 0.01);
    out->weighting_params[2] = half_pair(f->smoke_range[0] * 0.04, f->smoke_range[1] * 0.04);
    out->weighting_params[3] = half_pair(f->temperature_range[0] * 0.00025, f->temperature_range[1] * 0.00025);
    out->should_display = f->show_mask ? 1 : 0;
}

template <class F> void pack_chaos(const F* f, double voxel_size, Force* out) {
    out->chaos_params[0] = float(voxel_size / std::max(f->chaos_scale, 0.0001));
    out->chaos_params[1] = float(f->chaos_speed);
    out->chaos_params[2] = pc(f->chaos_intensity);
    out->chaos_params[3] = float(f->chaos_seed);
}

template <class F> void pack_falloff(const F* f, double voxel_size, Force* out) {
    using T = cindrova_simulator::Falloff_Type;
    const double e = f->falloff_type == T::Custom      ? f->falloff_exponent
                     : f->falloff_type == T::Cubic     ? 3.0
                     : f->falloff_type == T::Quadratic ? 2.0
                                                       : 1.0;
    const bool none = f->falloff_type == T::None;
    const double x = none ? 1.0 : 1.0 - f->falloff_percent * 0.01;
    out->params[3] = float(f->falloff_inverse ? x : 1.0);
    out->params[4] = float(f->falloff_inverse ? 1.0 : x);
    out->params[5] = float(1.0 / e);
    out->params[6] = none ? 1.0f : float(f->falloff_distance / voxel_size);
    out->params[7] = none ? 0.0f : float(f->falloff_start / voxel_size);
}

template <class F> void place(const F* f, bool rotated, Force* out) {
    const Quat q = rotated ? quat_from_euler_degrees(f->transform.rotation) : Quat{0, 0, 0, 1};
    std::copy(q.begin(), q.end(), out->rot);
    for (int i = 0; i < 3; ++i) out->pos[i] = float(f->transform.position[size_t(i)]);
}

// The record of a force node; false for a node that is no force kind.
bool force_record(graph::Node* node, double voxel_size, Force* out) {
    *out = Force{};
    if (auto* f = graph::node_as<nodes::Node_Force_Point>(node)) {
        out->type = FORCE_TYPE_POINT;
        place(f, false, out);
        out->scale = pc(f->divergence_rate);
        out->params[0] = float(f->repel_strength);
        pack_falloff(f, voxel_size, out);
        pack_chaos(f, voxel_size, out);
        pack_weighting(f, out);
        return true;
    }
    if (auto* f = graph::node_as<nodes::Node_Force_Line>(node)) {
        out->type = FORCE_TYPE_LINE;
        place(f, true, out);
        out->scale = pc(f->divergence_rate);
        out->params[0] = float(f->push_strength);
        out->params[1] = float(f->twist_strength);
        out->params[2] = float(f->repel_strength);
        pack_falloff(f, voxel_size, out);
        out->params[8] = f->use_segment ? std::max(float(f->segment_length / voxel_size), 0.0f) : -1.0f;
        pack_chaos(f, voxel_size, out);
        pack_weighting(f, out);
        return true;
    }
    if (auto* f = graph::node_as<nodes::Node_Force_Toroidal>(node)) {
        out->type = FORCE_TYPE_TOROIDAL;
        place(f, true, out);
        out->scale = pc(f->divergence_rate);
        out->params[0] = float(f->twist_strength);
        out->params[1] = float(f->push_strength);
        out->params[2] = float(f->repel_strength);
        pack_falloff(f, voxel_size, out);
        out->params[8] = float(f->radius / voxel_size);
        pack_chaos(f, voxel_size, out);
        pack_weighting(f, out);
        return true;
    }
    if (auto* f = graph::node_as<nodes::Node_Force_Noise>(node)) {
        out->type = FORCE_TYPE_NOISE;
        place(f, true, out);
        out->scale = float(f->scale);
        out->params[0] = noise_seed_bits(f->octaves, f->seed);
        out->params[1] = float(f->lacunarity);
        out->params[2] = float(f->gain);
        out->params[3] = float(f->amplitude);
        for (int i = 0; i < 3; ++i) out->params[4 + i] = float(f->bias[size_t(i)]);
        out->params[7] = float(f->animation_speed);
        out->params[8] = std::bit_cast<float>(uint32_t(node->id));
        out->curl_noise = f->curl_noise ? 1 : 0;
        pack_weighting(f, out);
        return true;
    }
    if (auto* f = graph::node_as<nodes::Node_Force_Vector_Field>(node)) {
        out->type = FORCE_TYPE_VECTOR_FIELD;
        place(f, true, out);
        out->scale = float(f->scale / voxel_size);
        out->params[0] = pc(f->strength);
        for (int i = 0; i < 3; ++i) out->params[1 + i] = float(f->size[size_t(i)]);
        pack_chaos(f, voxel_size, out);
        pack_weighting(f, out);
        return true;
    }
    return false;
}

// Whether a force node takes part in a scan with these modes.
bool force_accepted(graph::Node* node, uint32_t modes) {
    auto check = [&](const auto* f) { return f->force_active && (modes >> uint32_t(f->mode) & 1u) != 0; };
    if (auto* f = graph::node_as<nodes::Node_Force_Point>(node)) return check(f);
    if (auto* f = graph::node_as<nodes::Node_Force_Line>(node)) return check(f);
    if (auto* f = graph::node_as<nodes::Node_Force_Toroidal>(node)) return check(f);
    if (auto* f = graph::node_as<nodes::Node_Force_Noise>(node)) return check(f);
    if (auto* f = graph::node_as<nodes::Node_Force_Vector_Field>(node)) return check(f);
    return false;
}

}  // namespace

void scan_force_node_tree(const nodes::Node_Simulation* simulation, graph::Node* node, std::vector<Force>* forces,
                          std::vector<cindrova_simulator::Distance_Op>* ops, int64_t* max_depth, uint32_t modes,
                          const cindrova_simulator::Simulation_Context& sim) {
    if (!graph::node_is_enabled(node)) return;
    if (graph::node_as<nodes::Node_Simulation>(node) || graph::node_as<nodes::Node_Emitter>(node)) {
        graph::Input_Pin* input = graph::find_input_pin(node, "Forces");
        if (!input) return;
        for (graph::Pin* p : graph::flatten_pin_links(input->base.raw_links))
            scan_force_node_tree(simulation, p->parent, forces, ops, max_depth, modes, sim);
        return;
    }
    if (!force_accepted(node, modes)) return;
    int32_t start = 0, count = 0;
    if (ops && max_depth) {
        const size_t before = ops->size();
        distance_op_scan_node_tree(node, ops, nullptr, Shape_Placement{}, sim);
        start = int32_t(before);
        count = int32_t(ops->size() - before);
        *max_depth = std::max(*max_depth, nodes::get_shape_node_stack_depth(node));
    }
    Force record;
    force_record(node, simulation->voxel_size, &record);
    record.start_shapes = start;
    record.num_shapes = count;
    forces->push_back(record);
}

}  // namespace cindrova2
