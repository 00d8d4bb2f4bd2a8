#include "cindrova2/simulator_setup/simulator_setup_shapes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "cindrova2/nodes/node_collider.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_shape_blend.h"
#include "cindrova2/nodes/node_shape_burst.h"
#include "cindrova2/nodes/node_shape_modifier.h"
#include "cindrova2/nodes/node_shape_noise.h"
#include "cindrova2/nodes/node_shape_particles.h"
#include "cindrova2/nodes/node_shape_primitive.h"
#include "cindrova2/nodes/node_shape_transform.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/simulator_setup/simulator_setup_burst.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"

namespace cindrova2 {

using cindrova_simulator::Distance_Op;

namespace {

using base::add;

// Deeper walks than this only come from a cyclic shape graph; they yield nothing.
constexpr int MAX_WALK_DEPTH = 256;
thread_local int walk_depth = 0;

struct Walk_Guard {
    bool ok;
    Walk_Guard() : ok(++walk_depth <= MAX_WALK_DEPTH) {}
    ~Walk_Guard() { --walk_depth; }
    Walk_Guard(const Walk_Guard&) = delete;
    Walk_Guard& operator=(const Walk_Guard&) = delete;
};

void set_placement(Distance_Op* op, const Shape_Placement& p) {
    std::copy(p.rotation.begin(), p.rotation.end(), op->rot);
    std::copy(p.position.begin(), p.position.end(), op->pos);
    std::copy(p.previous_rotation.begin(), p.previous_rotation.end(), op->previous_rot);
    std::copy(p.previous_position.begin(), p.previous_position.end(), op->previous_pos);
}

float int_bits(int32_t v) { return std::bit_cast<float>(v); }

// Differs component by component; a comparison with NaN counts as equal.
bool differs(const float* a, const float* b, int n) {
    for (int i = 0; i < n; ++i)
        if (a[i] < b[i] || a[i] > b[i]) return true;
    return false;
}

Distance_Op primitive_op(nodes::Node_Shape_Primitive* p, const Shape_Placement& parent) {
    Distance_Op op = identity_distance_op(int32_t(p->type));
    set_placement(&op, get_node_shape_transform(parent, &p->node));
    auto& k = op.params;
    auto put3 = [&](const std::array<double, 3>& v) {
        for (int i = 0; i < 3; ++i) k[i] = float(v[i]);
    };
    using T = cindrova_simulator::Primitive_Emit_Type;
    switch (p->type) {
        case T::Sphere: {
            k[0] = float(p->sphere_radius);
            k[2] = float(p->previous_radius);
            int32_t trace = 0;
            const float d[3] = {op.pos[0] - op.previous_pos[0], op.pos[1] - op.previous_pos[1],
                                op.pos[2] - op.previous_pos[2]};
            if (p->sphere_trace && std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) >= 1e-6f)
                trace = float(std::fabs(p->sphere_radius - p->previous_radius)) >= 1e-6f ? 1 : 2;
            k[1] = int_bits(trace);
            break;
        }
        case T::Box: put3(p->box_size); break;
        case T::Rounded_Box:
            put3(p->rounded_box_size);
            k[3] = float(p->rounded_box_bevel);
            break;
        case T::Capsule:
            k[0] = float(p->capsule_radius);
            k[1] = float(p->capsule_length);
            break;
        case T::Torus:
            k[0] = float(p->torus_outer_radius);
            k[1] = float(p->torus_inner_radius);
            break;
        case T::Cylinder:
            k[0] = float(p->cylinder_radius);
            k[1] = float(p->cylinder_height);
            break;
        case T::Rounded_Cylinder:
            k[0] = float(p->rounded_cylinder_radius);
            k[1] = float(p->rounded_cylinder_height);
            k[3] = float(p->rounded_cylinder_bevel);
            break;
        case T::Tube:
            k[0] = float(p->tube_radius);
            k[1] = float(p->tube_height);
            k[2] = float((p->tube_cap_one ? 1 : 0) + (p->tube_cap_two ? 2 : 0));
            k[3] = float(p->tube_thickness);
            break;
        case T::Cone:
            k[0] = float(p->cone_radius_one);
            k[1] = float(p->cone_radius_two);
            k[2] = float(p->cone_height);
            break;
        case T::Rounded_Cone:
            k[0] = float(p->rounded_cone_radius_one);
            k[1] = float(p->rounded_cone_radius_two);
            k[2] = float(p->rounded_cone_height);
            break;
        case T::Ellipsoid: put3(p->ellipsoid_radius); break;
        case T::Hemisphere: k[0] = float(p->hemisphere_radius); break;
        case T::Spiral:
            k[0] = float(p->spiral_radius);
            k[1] = float(p->spiral_revolutions);
            k[2] = float(p->spiral_height);
            k[3] = pc(p->spiral_pinching);
            break;
    }
    op.is_moving = differs(op.pos, op.previous_pos, 3) || differs(op.rot, op.previous_rot, 4) ? 1 : 0;
    return op;
}

Distance_Op noise_op(nodes::Node_Shape_Noise* n, const Shape_Placement& parent) {
    Distance_Op op = identity_distance_op(EMIT_TYPE_NOISE);
    set_placement(&op, parent);
    op.scale = op.previous_scale = float(n->scale);
    op.params[0] = noise_seed_bits(n->octaves, n->seed);
    op.params[1] = float(n->lacunarity);
    op.params[2] = float(n->gain);
    op.params[3] = float(n->amplitude);
    op.params[4] = float(n->bias);
    op.params[5] = float(n->animation_speed);
    return op;
}

Distance_Op blend_op(nodes::Node_Shape_Blend* b) {
    using T = cindrova_simulator::Blend_Type;
    Distance_Op op = identity_distance_op(EMIT_TYPE_BLEND_UNION + int32_t(b->type));
    op.params[0] = float(b->type == T::Add ? b->range : b->smoothness);
    op.params[2] = float(b->amplitude);
    op.params[3] = float(b->type == T::Morph ? b->weight : b->bias);
    return op;
}

bool pin_links_to(graph::Pin* pin, graph::Node* other) {
    if (!other) return false;
    for (graph::Pin* p : graph::flatten_pin_links(pin->raw_links))
        if (p->parent == other) return true;
    return false;
}

bool walk_container(graph::Node* node, std::string_view label, const Shape_Placement& placement,
                    std::vector<Distance_Op>* ops, const cindrova_simulator::Simulation_Context& sim) {
    graph::Input_Pin* pin = graph::find_input_pin(node, label);
    if (!pin || !graph::first_linked_pin(&pin->base)) return false;
    const auto children = get_depths_from_pin(pin);
    return combine_results_with_union(children, node, ops, placement, sim);
}

// A force is a container over its mask shapes, placed by its own transform when tethered.
template <class F>
bool walk_force(F* f, const Shape_Placement& parent, std::vector<Distance_Op>* ops,
                const cindrova_simulator::Simulation_Context& sim) {
    const Shape_Placement placement = f->tether_shape ? get_node_shape_transform(parent, &f->node) : parent;
    return walk_container(&f->node, "Mask Shapes", placement, ops, sim);
}

bool walk_particles(nodes::Node_Shape_Particles* p, std::vector<Distance_Op>* ops, graph::Node* other,
                    const Shape_Placement& parent) {
    for (size_t k = 0; k < p->node.outputs.size(); ++k)
        if (pin_links_to(&p->node.outputs[k]->base, other)) {
            ops->push_back(distance_op_from_particles_node(p, k != 0, parent));
            return true;
        }
    return false;
}

bool walk_import(nodes::Node_Import* im, std::vector<Distance_Op>* ops, graph::Node* other,
                 const cindrova_simulator::Simulation_Context& sim) {
    const cindrova_simulator::Asset* asset = im->asset;
    if (!asset || asset->model_index < 0 || asset->model_index >= int64_t(std::size(sim.models))) return false;
    const cindrova_simulator::Model* model = sim.models[asset->model_index];
    if (!model || !model->uploaded) return false;
    int n = 0;
    const size_t outputs = std::min<size_t>(im->node.outputs.size(), 5);
    for (size_t k = 0; k < outputs; ++k)
        for (graph::Pin* p : graph::flatten_pin_links(im->node.outputs[k]->base.raw_links)) {
            if (!other || p->parent != other) continue;
            Distance_Op op = identity_distance_op(EMIT_TYPE_RT_VOXELIZED_MESH);
            op.params[0] = float(im->thickness_collision);
            op.params[2] = float(im->thickness_emission);
            op.params[3] = int_bits(int32_t(k) - 1);
            op.params[4] = int_bits(int32_t(asset->model_index));
            ops->push_back(op);
            if (++n == 2) {
                ops->push_back(identity_distance_op(EMIT_TYPE_BLEND_UNION));
                n = 1;
            }
        }
    return n == 1;
}

bool walk_blend(nodes::Node_Shape_Blend* b, std::vector<Distance_Op>* ops, const Shape_Placement& parent,
                const cindrova_simulator::Simulation_Context& sim) {
    graph::Node* node = &b->node;
    if (node->inputs.size() < 2) return false;
    graph::Pin* a = graph::first_linked_pin(&node->inputs[0]->base);
    graph::Pin* c = graph::first_linked_pin(&node->inputs[1]->base);
    if (!a || !c) return false;
    const size_t start = ops->size();
    const bool got_a = distance_op_scan_node_tree(a->parent, ops, node, parent, sim);
    const bool got_b = distance_op_scan_node_tree(c->parent, ops, node, parent, sim);
    if (got_a && got_b) {
        ops->push_back(blend_op(b));
        return true;
    }
    // One operand alone cannot be blended: drop it so the program stays balanced.
    ops->resize(start);
    return false;
}

bool walk_modifier(nodes::Node_Shape_Modifier* m, std::vector<Distance_Op>* ops, const Shape_Placement& parent,
                   const cindrova_simulator::Simulation_Context& sim) {
    graph::Input_Pin* input = graph::find_input_pin(&m->node, "Shape");
    graph::Pin* linked = input ? graph::first_linked_pin(&input->base) : nullptr;
    if (!linked || !distance_op_scan_node_tree(linked->parent, ops, &m->node, parent, sim)) return false;
    ops->push_back(distance_op_from_modifier_node(m));
    return true;
}

template <class T> Shape_Placement placed(const Shape_Placement& parent, T* d) {
    return compose_shape_transform(d->transform, d->previous_transform, parent);
}
// Kinds without a previous placement of their own compose the current one twice.
template <class T> Shape_Placement placed_now(const Shape_Placement& parent, T* d) {
    return compose_shape_transform(d->transform, d->transform, parent);
}

}  // namespace

float noise_seed_bits(double octaves, double seed) {
    // Out-of-range values saturate instead of being undefined conversions.
    const uint32_t o = octaves == octaves ? uint32_t(int32_t(std::clamp(octaves, 0.0, 255.0))) : 0;
    const uint32_t s = uint32_t(base::truncate_to_i64(seed));
    return std::bit_cast<float>((o << 24) | ((s * 0x60B7A437u) >> 16));
}

Shape_Placement compose_shape_transform(const nodes::Node_Transform& current, const nodes::Node_Transform& previous,
                                        const Shape_Placement& parent) {
    Shape_Placement out;
    out.position = add(parent.position, quat_rotate(parent.rotation, base::to_f32(current.position)));
    out.rotation = quat_mul(parent.rotation, quat_from_euler_degrees(current.rotation));
    out.previous_position =
        add(parent.previous_position, quat_rotate(parent.previous_rotation, base::to_f32(previous.position)));
    out.previous_rotation = quat_mul(parent.previous_rotation, quat_from_euler_degrees(previous.rotation));
    return out;
}

Shape_Placement get_node_shape_transform(const Shape_Placement& parent, graph::Node* node) {
    if (auto* d = graph::node_as<nodes::Node_Shape_Primitive>(node)) return placed(parent, d);
    if (auto* d = graph::node_as<nodes::Node_Shape_Transform>(node)) return placed(parent, d);
    if (auto* d = graph::node_as<nodes::Node_Emitter>(node)) return placed(parent, d);
    if (auto* d = graph::node_as<nodes::Node_Collider>(node)) return placed(parent, d);
    if (auto* d = graph::node_as<nodes::Node_Particles_Emitter>(node)) return placed(parent, d);
    if (auto* d = graph::node_as<nodes::Node_Shape_Particles>(node)) return placed_now(parent, d);
    if (auto* d = graph::node_as<nodes::Node_Force_Point>(node)) return placed_now(parent, d);
    if (auto* d = graph::node_as<nodes::Node_Force_Line>(node)) return placed_now(parent, d);
    if (auto* d = graph::node_as<nodes::Node_Force_Noise>(node)) return placed_now(parent, d);
    if (auto* d = graph::node_as<nodes::Node_Force_Toroidal>(node)) return placed_now(parent, d);
    if (auto* d = graph::node_as<nodes::Node_Force_Vector_Field>(node)) return placed_now(parent, d);
    return parent;
}

Distance_Op identity_distance_op(int32_t type) {
    Distance_Op op{};
    op.rot[3] = 1;
    op.previous_rot[3] = 1;
    op.scale = 1;
    op.previous_scale = 1;
    op.type = type;
    return op;
}

Distance_Op distance_op_from_particles_node(nodes::Node_Shape_Particles* node, bool impact,
                                            const Shape_Placement& parent) {
    const int32_t type = impact ? EMIT_TYPE_PARTICLES_IMPACT
                                : node->capsules ? EMIT_TYPE_PARTICLES_CAPSULE : EMIT_TYPE_PARTICLES;
    Distance_Op op = identity_distance_op(type);
    set_placement(&op, get_node_shape_transform(parent, &node->node));
    op.params[0] = 30.0f;
    op.params[5] = pc(node->force_pc);
    op.params[6] = pc(node->capsules_stretching);
    const uint32_t info = uint32_t(node->particle_offset) * 65536u + uint32_t(node->simulation_particles.size());
    op.particles_info = int32_t(info);
    return op;
}

Distance_Op distance_op_from_modifier_node(nodes::Node_Shape_Modifier* node) {
    using T = cindrova_simulator::Modifier_Type;
    using A = cindrova_simulator::Shell_Alignment_Mode;
    Distance_Op op = identity_distance_op(EMIT_TYPE_MODIFIER_ROUNDING + int32_t(node->type));
    op.params[0] = float(node->thickness);
    op.params[1] = float(node->frequency);
    op.params[2] = float(node->amplitude);
    if (node->type == T::Invert) op.params[3] = float(node->offset);
    if (node->type == T::Shell) {
        const double half = 0.5 * node->shell_thickness;
        op.params[3] = float(half);
        op.params[4] = node->shell_alignment == A::Inward ? float(-half)
                       : node->shell_alignment == A::Outward ? float(half) : 0.0f;
    }
    return op;
}

std::vector<std::pair<graph::Output_Pin*, int64_t>> get_depths_from_pin(graph::Input_Pin* pin) {
    std::vector<std::pair<graph::Output_Pin*, int64_t>> out;
    if (!pin) return out;
    for (graph::Pin* p : graph::flatten_pin_links(pin->base.raw_links)) {
        const int64_t depth = nodes::get_linked_shape_node_stack_depth(p->parent);
        if (depth > 0) out.emplace_back(graph::as_output(p), depth);
    }
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

bool combine_results_with_union(std::span<const std::pair<graph::Output_Pin*, int64_t>> children,
                                graph::Node* container, std::vector<Distance_Op>* ops,
                                const Shape_Placement& placement, const cindrova_simulator::Simulation_Context& sim) {
    int n = 0;
    std::vector<graph::Node*> walked;
    for (const auto& child : children) {
        // A node linked through several of its outputs (an Import's masks, a
        // Shape: Particles' two shapes) is one child: its walk already emits
        // for every output that leads here.
        graph::Node* node = child.first->base.parent;
        if (std::find(walked.begin(), walked.end(), node) != walked.end()) continue;
        walked.push_back(node);
        if (distance_op_scan_node_tree(node, ops, container, placement, sim)) ++n;
        if (n == 2) {
            ops->push_back(identity_distance_op(EMIT_TYPE_BLEND_UNION));
            n = 1;
        }
    }
    return n == 1;
}

bool distance_op_scan_node_tree(graph::Node* node, std::vector<Distance_Op>* ops, graph::Node* other,
                                const Shape_Placement& parent, const cindrova_simulator::Simulation_Context& sim) {
    if (!graph::node_is_enabled(node)) return false;
    Walk_Guard guard;
    if (!guard.ok) return false;
    if (auto* d = graph::node_as<nodes::Node_Emitter>(node))
        return d->active && walk_container(node, "Shapes", get_node_shape_transform(parent, node), ops, sim);
    if (auto* d = graph::node_as<nodes::Node_Collider>(node))
        return d->collider_active && walk_container(node, "Shapes", get_node_shape_transform(parent, node), ops, sim);
    if (auto* d = graph::node_as<nodes::Node_Shape_Transform>(node))
        return d->shape_active && walk_container(node, "Shapes", get_node_shape_transform(parent, node), ops, sim);
    if (auto* d = graph::node_as<nodes::Node_Particles_Emitter>(node))
        return (d->part_emitter_active || d->part_emitter_burst) &&
               walk_container(node, "Mask Shapes", get_node_shape_transform(parent, node), ops, sim);
    if (graph::node_as<nodes::Node_Volume>(node)) return walk_container(node, "Mask Shapes", parent, ops, sim);
    if (auto* d = graph::node_as<nodes::Node_Force_Point>(node)) return walk_force(d, parent, ops, sim);
    if (auto* d = graph::node_as<nodes::Node_Force_Line>(node)) return walk_force(d, parent, ops, sim);
    if (auto* d = graph::node_as<nodes::Node_Force_Noise>(node)) return walk_force(d, parent, ops, sim);
    if (auto* d = graph::node_as<nodes::Node_Force_Toroidal>(node)) return walk_force(d, parent, ops, sim);
    if (auto* d = graph::node_as<nodes::Node_Force_Vector_Field>(node)) return walk_force(d, parent, ops, sim);
    if (auto* d = graph::node_as<nodes::Node_Shape_Primitive>(node)) {
        if (!d->shape_active) return false;
        ops->push_back(primitive_op(d, parent));
        return true;
    }
    if (auto* d = graph::node_as<nodes::Node_Shape_Noise>(node)) {
        if (!d->shape_active) return false;
        ops->push_back(noise_op(d, parent));
        return true;
    }
    if (auto* d = graph::node_as<nodes::Node_Shape_Particles>(node))
        return d->shape_active && walk_particles(d, ops, other, parent);
    if (auto* d = graph::node_as<nodes::Node_Shape_Burst>(node)) return append_burst_elements(d, ops, parent, sim);
    if (auto* d = graph::node_as<nodes::Node_Import>(node)) return walk_import(d, ops, other, sim);
    if (auto* d = graph::node_as<nodes::Node_Shape_Blend>(node))
        return d->shape_active && walk_blend(d, ops, parent, sim);
    if (auto* d = graph::node_as<nodes::Node_Shape_Modifier>(node))
        return d->shape_active && walk_modifier(d, ops, parent, sim);
    return false;
}

void convert_distance_ops_to_domain(std::span<Distance_Op> ops, const nodes::Node_Simulation* simulation) {
    const float z[3] = {float(simulation->zero_position_in_units[0]), float(simulation->zero_position_in_units[1]),
                        float(simulation->zero_position_in_units[2])};
    const float s = float(simulation->voxel_size);
    for (Distance_Op& op : ops) {
        const bool burst_combiner =
            op.type >= EMIT_TYPE_MODIFIER_BURST_COMBINER_SPHERE && op.type <= EMIT_TYPE_MODIFIER_BURST_COMBINER_SPIKE;
        if (op.type >= EMIT_TYPE_MODIFIER_ROUNDING && !burst_combiner) continue;
        for (int i = 0; i < 3; ++i) {
            op.pos[i] = (op.pos[i] + z[i]) / s;
            op.previous_pos[i] = (op.previous_pos[i] + z[i]) / s;
        }
        auto scale = [&](std::initializer_list<int> slots) {
            for (int i : slots) op.params[i] /= s;
        };
        switch (op.type) {
            case EMIT_TYPE_SPHERE: scale({0, 2}); break;  // params[1] holds the trace mode
            case EMIT_TYPE_TUBE: scale({0, 1, 3}); break;
            case EMIT_TYPE_SPIRAL: scale({0, 2}); break;
            case EMIT_TYPE_NOISE: break;
            case EMIT_TYPE_RT_VOXELIZED_MESH: scale({0, 1, 2}); break;
            default: scale({0, 1, 2, 3}); break;
        }
    }
}

Shape_Program append_shape_program(graph::Node* root, std::vector<Distance_Op>* ops, int64_t* max_depth,
                                   const nodes::Node_Simulation* simulation,
                                   const cindrova_simulator::Simulation_Context& sim) {
    Shape_Program program;
    const size_t start = ops->size();
    distance_op_scan_node_tree(root, ops, nullptr, Shape_Placement{}, sim);
    program.start = int32_t(start);
    program.count = int32_t(ops->size() - start);
    convert_distance_ops_to_domain(std::span(*ops).subspan(start), simulation);
    if (max_depth) *max_depth = std::max(*max_depth, nodes::get_shape_node_stack_depth(root));
    return program;
}

}  // namespace cindrova2
