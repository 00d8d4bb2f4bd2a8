#pragma once
// What the viewport's manipulators share with the viewport icons: the
// rotation helpers, the per-kind position and rotation fields, which kinds
// have a transform gizmo in each mode, and the walk that finds where a
// transform-passing node (a shape, force or light feeding other nodes) is
// finally used.
#include <array>
#include <optional>
#include <vector>

#include "graph/graph.h"

namespace cindrova2 {

// The rotation of Euler angles in radians: a about X, then b about Y, then c
// about Z (qz * qy * qx), and its inverse (x, y, z in radians).
std::array<double, 4> quaternion_from_euler(double a, double b, double c);
std::array<double, 3> euler_from_quaternion(const std::array<double, 4>& q);

// The node's manipulator position (index 0: the main one; index 1: a light's
// target) and Euler rotation in degrees; none where the kind has no such field.
std::optional<std::array<double, 3>> manip_position(graph::Node* node, int index);
std::optional<std::array<double, 3>> manip_rotation(graph::Node* node);

// Whether the node's kind has a transform gizmo in the manipulator mode
// (0 move, 1 rotate, 2 scale); false for any other mode.
bool node_type_has_manipulator(const graph::Node* node, int64_t mode);

using Optional_Vec3 = std::optional<std::array<double, 3>>;

// One world position and rotation (Euler degrees) for every node at the end
// of a chain of transform-passing nodes below the node, in link order; the
// node's own transform is not included. only_node restricts the ends to that
// node; emitters_only follows only links into particle emitters below the
// first level.
void collect_manipulators(graph::Node* node, std::vector<Optional_Vec3>* positions,
                          std::vector<Optional_Vec3>* rotations, graph::Node* only_node = nullptr,
                          bool emitters_only = false);

}  // namespace cindrova2
