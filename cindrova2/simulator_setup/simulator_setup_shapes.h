#pragma once
// Shape programs: the shape sub-graph behind a consumer (an emitter, a
// collider, a particle emitter's or a force's mask, the Volume Processing
// node's render mask) flattened into a postfix run of Distance_Op records
// that the GPU evaluates with a small stack of distances. Shapes push a
// distance, modifiers replace the top, blends pop two and push one.
#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "base/math.h"
#include "cindrova2/simulator/records.h"
#include "cindrova2/simulator/setup_records.h"
#include "graph/graph.h"

namespace nodes {
struct Node_Simulation;
struct Node_Shape_Particles;
struct Node_Shape_Modifier;
struct Node_Transform;
}  // namespace nodes

namespace cindrova2 {


// Operation codes by class: below 99 a shape, 99 to 198 a modifier, 199 to
// 298 a blend.
enum Distance_Op_Code : int32_t {
    // Shapes: the first thirteen are the Shape: Primitive types.
    EMIT_TYPE_SPHERE = 0,
    EMIT_TYPE_BOX = 1,
    EMIT_TYPE_ROUNDED_BOX = 2,
    EMIT_TYPE_CAPSULE = 3,
    EMIT_TYPE_TORUS = 4,
    EMIT_TYPE_CYLINDER = 5,
    EMIT_TYPE_ROUNDED_CYLINDER = 6,
    EMIT_TYPE_TUBE = 7,
    EMIT_TYPE_CONE = 8,
    EMIT_TYPE_ROUNDED_CONE = 9,
    EMIT_TYPE_ELLIPSOID = 10,
    EMIT_TYPE_HEMISPHERE = 11,
    EMIT_TYPE_SPIRAL = 12,
    EMIT_TYPE_PARTICLES = 13,
    EMIT_TYPE_PARTICLES_CAPSULE = 14,
    EMIT_TYPE_NOISE = 15,
    EMIT_TYPE_RT_VOXELIZED_MESH = 16,
    EMIT_TYPE_PARTICLES_IMPACT = 17,
    // The first element of a burst: 20 + Burst_Shape_Type.
    EMIT_TYPE_BURST_SPHERE = 20,
    EMIT_TYPE_BURST_CYLINDER = 21,
    EMIT_TYPE_BURST_RING = 22,
    EMIT_TYPE_BURST_HOLLOW_SPHERE = 23,
    EMIT_TYPE_BURST_SPIKE = 24,
    // Modifiers: 100 + Modifier_Type.
    EMIT_TYPE_MODIFIER_ROUNDING = 100,
    EMIT_TYPE_MODIFIER_GOLF_BALL = 101,
    EMIT_TYPE_MODIFIER_INVERT = 102,
    EMIT_TYPE_MODIFIER_SHELL = 103,
    // Every further burst element, joined by minimum onto the top: 110 + Burst_Shape_Type.
    EMIT_TYPE_MODIFIER_BURST_COMBINER_SPHERE = 110,
    EMIT_TYPE_MODIFIER_BURST_COMBINER_SPIKE = 114,
    // Blends: 200 + Blend_Type.
    EMIT_TYPE_BLEND_UNION = 200,
    EMIT_TYPE_BLEND_SMOOTH_UNION = 201,
    EMIT_TYPE_BLEND_SUBTRACTION = 202,
    EMIT_TYPE_BLEND_SMOOTH_SUBTRACTION = 203,
    EMIT_TYPE_BLEND_INTERSECTION = 204,
    EMIT_TYPE_BLEND_SMOOTH_INTERSECTION = 205,
    EMIT_TYPE_BLEND_ADD = 206,
    EMIT_TYPE_BLEND_MORPH = 207,
};

// Quaternions are x, y, z, w.
using base::Quat;
using base::Vec3;
using base::quat_mul;
using base::quat_rotate;

// The rotation of Euler angles in degrees, rotation about X applied first,
// then Y, then Z: qz * qy * qx, computed in double precision.
inline Quat quat_from_euler_degrees(const std::array<double, 3>& degrees) {
    return base::to_f32(base::quat_from_euler_degrees(degrees));
}

// A noise's octave count and seed packed into one float slot as the bits
// octaves << 24 | (seed * 0x60B7A437 mod 2^32) >> 16, read by the GPU as an integer.
float noise_seed_bits(double octaves, double seed);

// The placement handed down the walk by the enclosing containers.
struct Shape_Placement {
    Vec3 position{};
    Quat rotation{0, 0, 0, 1};
    Vec3 previous_position{};
    Quat previous_rotation{0, 0, 0, 1};
};

// The node's own placement (current and previous) composed onto the parent's.
Shape_Placement compose_shape_transform(const nodes::Node_Transform& current, const nodes::Node_Transform& previous,
                                        const Shape_Placement& parent);
// The placement of a node's shapes: its own transform composed onto the
// parent for the placed kinds, the parent unchanged for every other kind.
Shape_Placement get_node_shape_transform(const Shape_Placement& parent, graph::Node* node);

// Appends the program of `node` to `ops`. `other` is the node through whose
// input `node` was reached (null at a root); Shape: Particles and Import emit
// only for their outputs linked to it. `sim` supplies the simulation time,
// time step and voxel size (Shape: Burst) and the model slots (Import).
// True when one value is left on the evaluation stack, false when nothing
// was appended.
bool distance_op_scan_node_tree(graph::Node* node, std::vector<cindrova_simulator::Distance_Op>* ops,
                                graph::Node* other, const Shape_Placement& parent,
                                const cindrova_simulator::Simulation_Context& sim);

// The pins linked to an input (through subgraph boundaries), each with the
// stack depth of its node; depths of 0 dropped; deepest first.
std::vector<std::pair<graph::Output_Pin*, int64_t>> get_depths_from_pin(graph::Input_Pin* pin);
// Walks the children in order and joins their results with unions: true
// when they left exactly one value.
bool combine_results_with_union(std::span<const std::pair<graph::Output_Pin*, int64_t>> children,
                                graph::Node* container, std::vector<cindrova_simulator::Distance_Op>* ops,
                                const Shape_Placement& placement, const cindrova_simulator::Simulation_Context& sim);

cindrova_simulator::Distance_Op distance_op_from_particles_node(nodes::Node_Shape_Particles* node, bool impact,
                                                                const Shape_Placement& parent);
cindrova_simulator::Distance_Op distance_op_from_modifier_node(nodes::Node_Shape_Modifier* node);
// A record with the identity transform (scales 1) and the code; everything else 0.
cindrova_simulator::Distance_Op identity_distance_op(int32_t type);

// Rewrites finished records in simulation-grid units: positions become
// (value + zero_position_in_units) / voxel_size and lengths value /
// voxel_size; modifiers and blends are left as they are.
void convert_distance_ops_to_domain(std::span<cindrova_simulator::Distance_Op> ops,
                                    const nodes::Node_Simulation* simulation);

// Runs the walk for one root and converts what it appended: the program's
// start and count in `ops`; `max_depth` takes the root's stack depth when
// that is larger.
struct Shape_Program {
    int32_t start = 0;
    int32_t count = 0;
};
Shape_Program append_shape_program(graph::Node* root, std::vector<cindrova_simulator::Distance_Op>* ops,
                                   int64_t* max_depth, const nodes::Node_Simulation* simulation,
                                   const cindrova_simulator::Simulation_Context& sim);

}  // namespace cindrova2
