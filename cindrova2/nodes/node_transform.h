#pragma once
// The transform that movable node kinds share: the user's placement, the
// "Import control" pin through which an Import node can drive it, and the
// per-frame computation of the resulting world transform.
//
// A movable kind's record holds, in its own order, the fields
//   position, [rotation], parent_control, position_offset, [rotation_offset],
//   position_inherit, rotation_inherit, scale_inherit, ..., transform,
//   [previous_transform], [penultimate_transform], control_pin
// ([3]f64 as std::array<f64, 3>, [3]bool as std::array<bool, 3>); Force: Point
// and Simulation have no rotation fields. movable_fields() gathers them.
#include <array>
#include <string>
#include <vector>

#include "graph/graph.h"

namespace nodes {

using f32 = float;
using f64 = double;

// Rotation angles (x, y, z) in degrees stand for Rz(z)*Ry(y)*Rx(x) about the fixed axes.
struct Node_Transform {
    std::array<f64, 3> position{};
    std::array<f64, 3> rotation{};
};
BASE_REFLECT_DECLARE(Node_Transform);

// Where a movable node's transform fields lie.
struct Movable_Fields {
    graph::Node* node = nullptr;
    std::array<f64, 3>* position = nullptr;
    std::array<f64, 3>* rotation = nullptr;           // null on position-only kinds
    bool* parent_control = nullptr;
    std::array<f64, 3>* position_offset = nullptr;
    std::array<f64, 3>* rotation_offset = nullptr;    // null on position-only kinds
    std::array<bool, 3>* position_inherit = nullptr;
    std::array<bool, 3>* rotation_inherit = nullptr;
    std::array<bool, 3>* scale_inherit = nullptr;
    Node_Transform* transform = nullptr;
    graph::Input_Pin** control_pin = nullptr;
};

template <class T> Movable_Fields movable_fields(T* d) {
    Movable_Fields f;
    f.node = &d->node;
    f.position = &d->position;
    if constexpr (requires { d->rotation; }) f.rotation = &d->rotation;
    f.parent_control = &d->parent_control;
    f.position_offset = &d->position_offset;
    if constexpr (requires { d->rotation_offset; }) f.rotation_offset = &d->rotation_offset;
    f.position_inherit = &d->position_inherit;
    f.rotation_inherit = &d->rotation_inherit;
    f.scale_inherit = &d->scale_inherit;
    f.transform = &d->transform;
    f.control_pin = &d->control_pin;
    return f;
}

// The transform that drives a movable node through its control pin: M a 3x3
// matrix as three columns (rotation and scale, inherit flags applied) and t a
// translation. Not found: M and t zero.
struct Control_Transform {
    bool found = false;
    std::array<std::array<f32, 3>, 3> m{};
    std::array<f32, 3> t{};
};

// The control transform of a movable node (the pin's first resolvable link
// must come from an Import node).
Control_Transform get_control_transform(const Movable_Fields& fields);

// Control-pin upkeep: makes the "Import control" pin while parent_control is
// set and removes it (with its link) once it is cleared.
void update_control_pin(const Movable_Fields& fields);

// The per-frame body movable kinds share: the user's placement, the pin
// upkeep, then the driven placement when a control transform is found.
void update_movable_transform(const Movable_Fields& fields);
// The driven placement from a found control transform: the position offset
// carried by it and, on kinds with a rotation, the rotation offset applied
// after its rotation (angles taken back out of the product matrix).
void apply_control_transform(const Movable_Fields& fields, const Control_Transform& control);

// Appends the "Transform" tab rows to a get_parameters listing.
void append_transform_params(const Movable_Fields& fields, std::vector<std::string>* result);

}  // namespace nodes
