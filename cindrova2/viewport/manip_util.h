#pragma once
// What the viewport's manipulators share with the viewport icons: the
// rotation helpers, the per-kind position and rotation fields, which kinds
// have a transform gizmo in each mode, and the walk that finds where a
// transform-passing node (a shape, force or light feeding other nodes) is
// finally used.
#include <array>
#include <optional>
#include <vector>

#include "cindrova2/nodes/node_transform.h"
#include "graph/graph.h"

namespace cindrova_simulator {
struct Simulation_Context;
}
namespace overlay {
struct Context;
struct View_Rect;
}  // namespace overlay
namespace kui {
struct Context;
}
namespace nodes {
struct Node_Camera;
}

namespace cindrova2 {

struct Project;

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

// ---------------------------------------------------------------------------
// Control transforms

// Where the transform fields of a movable node lie (the fourteen kinds an
// Import node can drive); none for every other kind.
std::optional<nodes::Movable_Fields> movable_fields_of(graph::Node* node);
// The control transform of a movable node: found only while its "Import
// control" pin leads to an Import node; every other kind has none.
nodes::Control_Transform get_control_transform(graph::Node* node);

// ---------------------------------------------------------------------------
// Writing a dragged placement into the node

// A new world position: into position_offset through the inverse control
// transform while the node is driven, else into its own position field (part
// 0: a two-point light's own position, any other value its target).
void apply_manip_position(graph::Node* node, const std::array<double, 3>& position, int64_t part);
// A new world rotation, Euler degrees (Rz * Ry * Rx): into rotation_offset
// while driven, else into the node's rotation; kinds without a rotation and
// lights are left alone.
void apply_manip_rotation(graph::Node* node, const std::array<double, 3>& degrees);

// ---------------------------------------------------------------------------
// The manipulator records of a frame

// The transform gizmos of the target in the context's mode (none when it has
// none in that mode); viewport_camera is the camera the viewport looks
// through, which shows no gizmo of its own. Records of a running drag keep
// their start fields.
void generate_manip(overlay::Context* ctx, graph::Node* target, const graph::Node* viewport_camera);
// The light, force, camera, grid, shape and domain gizmos of the target.
// Grid gizmos size the simulation's vector grid (and its storage buffer).
void generate_manip_specific(overlay::Context* ctx, cindrova_simulator::Simulation_Context* sim, graph::Node* target,
                             bool show_bbox);
// The shape gizmos of a primitive (one per instance below the owner, or below
// any particle emitter without an owner) from record index on; returns how
// many records it filled.
size_t setup_shape_manip(overlay::Context* ctx, graph::Node* shape, graph::Node* owner, size_t index);
// Writes what the drags of the transform gizmos changed into the target.
void apply_manip_change(overlay::Context* ctx, graph::Node* target);
// Writes the edited values of the force and grid handles into the target.
void write_back_manip_values(overlay::Context* ctx, graph::Node* target);

// The overlay's view of the camera: view-projection, camera basis, field of
// view widened by the letterbox, extents, gizmo size (percent).
void set_overlay_camera(overlay::Context* ctx, const nodes::Node_Camera* camera, bool project_camera,
                        const overlay::View_Rect& rect, const cindrova_simulator::Simulation_Context* sim,
                        double gizmo_size);

// One frame of the viewport's manipulators: the target node's records, the
// camera, hit testing and drags, and the changes written to the node.
// Returns the target node (or null).
graph::Node* update_manipulators(overlay::Context* ctx, cindrova_simulator::Simulation_Context* sim, Project* project,
                                 uint64_t widget_id, kui::Context* ui, const overlay::View_Rect& rect,
                                 double gizmo_size);

}  // namespace cindrova2
