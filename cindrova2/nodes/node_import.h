#pragma once
// The Import node: a mesh file (FBX, Alembic, OBJ) in the node graph, its
// transform, playback and rendering settings, four masks and the dynamic
// output pins through which the imported cameras, bones and sub-meshes drive
// other nodes.
//
// The imported asset itself (the read request, the model upload, the
// simulator's model slots) is kept in the records of simulator/model.h.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/simulator/enums_render.h"
#include "cindrova2/simulator/model.h"
#include "graph/graph.h"
#include "graph/types.h"

namespace nodes {

using f32 = float;
using f64 = double;
using i64 = int64_t;
using u64 = uint64_t;

struct Node_Import_Transform {
    std::array<f64, 3> pivot{};
    std::array<f64, 3> position{};
    std::array<f64, 3> rotation{};     // degrees
    cindrova_simulator::Master_Scale master_scale = cindrova_simulator::Master_Scale::X_1;
    f64 scale = 100;                   // percent
};
BASE_REFLECT_DECLARE(Node_Import_Transform);

struct Node_Import {
    graph::Node node;
    Node_Import_Transform curr_xform;
    Node_Import_Transform prev_xform;
    bool loop_animation = false;
    bool override_fps = false;
    f64 fps = 0;
    f64 frame_offset = 0;
    f64 duration_offset = 0;
    f64 thickness_emission = 0;
    f64 thickness_collision = 0;
    graph::Color_Rgb albedo;
    bool volumetric_shading = false;
    f64 lighting_bias = 0;
    std::string filename;
    std::array<cindrova_simulator::Model_Mask_Mode, 4> mask_modes{};
    std::array<std::array<bool, 4>, 4> mask_colors{};
    std::array<std::array<f64, 4>, 4> mask_refs{};
    std::array<std::map<u64, bool>, 4> mask_meshes;
    std::array<std::map<u64, bool>, 4> mask_bones;
    bool render_all = false;
    std::array<bool, 4> rendered_masks{};
    bool animated = false;
    i64 animation_index = 0;
    std::vector<graph::Output_Pin*> camera_pins;
    std::vector<graph::Output_Pin*> bone_pins;
    std::vector<graph::Output_Pin*> mesh_pins;
    std::vector<i64> mesh_indices;
    std::vector<i64> bone_indices;
    cindrova_simulator::Asset* asset = nullptr;
    bool failed = false;
    // Why the last import of `filename` failed, naming the file; empty while
    // it is read or once it was read. Not saved.
    std::string error;
};
BASE_REFLECT_DECLARE(Node_Import);

// Node operations.
void node_import_init(graph::Node* node);
void node_import_delete(graph::Node* node);
void node_import_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_import_write_metadata(graph::Node* node, graph::Metadata_Handler* handler);
void node_import_read_metadata(graph::Node* node, graph::Metadata_Handler* handler);

// Dynamic pins, appended after every output the node has.
graph::Output_Pin* node_import_add_camera_pin(Node_Import* import, std::string_view name);
graph::Output_Pin* node_import_add_bone_pin(Node_Import* import, i64 bone_index, std::string_view name);
graph::Output_Pin* node_import_add_mesh_pin(Node_Import* import, i64 mesh_index, std::string_view name);
// Removes one bone or mesh pin (and its index entry) with its links; other pins keep their order.
void node_import_remove_bone_pin(Node_Import* import, graph::Output_Pin* pin);
void node_import_remove_mesh_pin(Node_Import* import, graph::Output_Pin* pin);

// Which Import output pins may feed which inputs, on top of the pins' compatible
// types; installed by the application's pin-compatibility check. Outputs of other
// kinds are left to the other rules (can link).
graph::Pin_Compatibility check_import_pin_compatibility(graph::Output_Pin* output, graph::Input_Pin* input);

// The output pin a saved link from `node` lands on. Links are saved with the
// pin's label and its position among the node's outputs: the pin at that
// position is taken when its label matches (pins recreated by read_metadata
// come back in saved order, so pins sharing a label such as "(unnamed)" keep
// their own links); otherwise the first output with the label (files without
// positions). Null when no output has the label.
graph::Output_Pin* find_output_pin_for_link(graph::Node* node, std::string_view label, i64 position);
// The position of an output pin among its node's outputs, for the writer; -1 when absent.
i64 output_pin_position(graph::Node* node, const graph::Output_Pin* pin);

// ---------------------------------------------------------------------------
// Transforms of imported models

// Keyframe blending of imported transforms.
using cindrova_simulator::lerp_transform;

struct Import_TRS {
    std::array<f32, 3> scale{};
    std::array<f32, 3> translation{};
    std::array<f32, 4> rotation{};     // quaternion x, y, z, w
};
// The Import node's transform as a uniform scale, a translation (pivot applied in
// model space) and a rotation qz*qy*qx.
Import_TRS import_transform_to_trs(const Node_Import_Transform& xform);

// The column-major matrix T*R*S of a translation, rotation quaternion and scale.
cindrova_simulator::Matrix4 trs_matrix(const std::array<f32, 3>& translation, const std::array<f32, 4>& rotation,
                                       const std::array<f32, 3>& scale);

// The animation frames of a time and an asset's current animation.
using cindrova_simulator::Animation_Frames;
using cindrova_simulator::current_animation;
using cindrova_simulator::get_animation_frames;

// The uploaded model of an Import node's asset (in its simulator's model slot), or null.
const cindrova_simulator::Model* import_model(const Node_Import* import);

// The animated matrix that the Import output linked to `pin` delivers (a mesh or
// bone pin of an Import node with an uploaded model); not found otherwise.
struct Control_Pin_Transform {
    bool found = false;
    cindrova_simulator::Matrix4 matrix{};
};
Control_Pin_Transform get_control_pin_transform(graph::Input_Pin* pin);

}  // namespace nodes
