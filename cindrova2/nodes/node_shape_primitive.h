#pragma once
// "Shape: Primitive": one of thirteen analytic signed-distance primitives,
// placed in the world through the movable transform. It keeps the placements
// of the two previous frames so that a moving primitive can fill the gap
// between frames.
#include <array>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/nodes/node_transform.h"
#include "cindrova2/simulator/enums_scene.h"
#include "graph/graph.h"

namespace nodes {

struct Node_Shape_Primitive {
    graph::Node node;
    bool shape_active;
    cindrova_simulator::Primitive_Emit_Type type;
    std::array<f64, 3> position;
    std::array<f64, 3> rotation;
    bool parent_control;
    std::array<f64, 3> position_offset;
    std::array<f64, 3> rotation_offset;
    std::array<bool, 3> position_inherit;
    std::array<bool, 3> rotation_inherit;
    std::array<bool, 3> scale_inherit;
    f64 previous_radius;  // sphere_radius one frame behind, kept by the application
    f64 sphere_radius;
    bool sphere_trace;
    std::array<f64, 3> box_size;
    std::array<f64, 3> rounded_box_size;
    f64 rounded_box_bevel;
    f64 capsule_radius;  // shown as "Length": the capsule's length
    f64 capsule_length;  // shown as "Radius": the capsule's radius
    f64 torus_inner_radius;
    f64 torus_outer_radius;
    f64 cylinder_radius;
    f64 cylinder_height;
    f64 rounded_cylinder_radius;
    f64 rounded_cylinder_height;
    f64 rounded_cylinder_bevel;
    f64 tube_radius;
    f64 tube_height;
    bool tube_cap_one;
    bool tube_cap_two;
    f64 tube_thickness;
    f64 cone_radius_one;
    f64 cone_radius_two;
    f64 cone_height;
    f64 rounded_cone_radius_one;
    f64 rounded_cone_radius_two;
    f64 rounded_cone_height;
    std::array<f64, 3> ellipsoid_radius;
    f64 hemisphere_radius;
    f64 spiral_radius;
    f64 spiral_revolutions;
    f64 spiral_height;
    f64 spiral_pinching;                   // percent
    Node_Transform transform;              // now
    Node_Transform previous_transform;     // one frame earlier
    Node_Transform penultimate_transform;  // two frames earlier
    graph::Input_Pin* control_pin = nullptr;
};
BASE_REFLECT_DECLARE(Node_Shape_Primitive);

void node_shape_primitive_update(graph::Node* node);
void node_shape_primitive_update_from_time(graph::Node* node, f64 time);
void node_shape_primitive_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

// The movable-node update of a primitive: placement, control-pin upkeep and
// the driven placement when an Import node controls it.
void update_control_pin_shape_primitive(Node_Shape_Primitive* shape);

// What a movable kind with a previous transform gives to have it estimated
// from its own animation.
struct Animated_Placement {
    graph::Node* node = nullptr;
    Node_Transform* transform = nullptr;
    Node_Transform* previous_transform = nullptr;
    void (*recompute)(graph::Node* node) = nullptr;  // the kind's transform update
};

// When the node drives a Simulation node and its "position" or "rotation" is
// animated (an automation or a parameter pin), sets the animated parts of
// previous_transform one solver step (1 / timestep) back, extrapolated from
// the animation itself: 2 * now - one step ahead. transform ends as it was,
// the placement at the time.
void extrapolate_previous_transform(const Animated_Placement& placement, f64 time);

}  // namespace nodes
