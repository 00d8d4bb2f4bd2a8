#pragma once
// Imported assets on the simulator side: one Asset per Import node with a
// file, and up to four Models (the model slots of the simulation context)
// whose vertices live in the shared model buffer. The records are built by
// the model upload from the loaded kam::FBX_Scene and read each frame by the
// animation, voxelisation and drawing passes.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "base/math.h"
#include "cindrova2/simulator/enums_render.h"
#include "kam/model.h"

namespace kam {
struct Resource;
}

namespace cindrova_simulator {

struct Context;
struct Asset;

// A column-major 4x4 matrix, translation in the fourth column.
using Matrix4 = base::Mat4;

struct AABB {
    float min_extent[3] = {};
    float max_extent[3] = {};
};

// The vertex record of the model buffer.
struct Model_Vertex {
    float position[4];
    float normal[4];
    float color[4];
    float bone_weights[4];
    uint32_t bone_indices[4];
};
static_assert(sizeof(Model_Vertex) == 80);
static_assert(offsetof(Model_Vertex, normal) == 16 && offsetof(Model_Vertex, color) == 32 &&
              offsetof(Model_Vertex, bone_weights) == 48 && offsetof(Model_Vertex, bone_indices) == 64);

struct Model_Mask {
    Model_Mask_Mode mode = Model_Mask_Mode::Meshes;
    std::map<uint64_t, bool> meshes;
    std::map<uint64_t, bool> bones;
    bool colors[4] = {};
    float refs[4] = {};
};
BASE_REFLECT_DECLARE(Model_Mask);

struct Keyframe_Animation {
    uint64_t id = 0;                          // the file animation it belongs to
    std::vector<kam::FBX_Transform> xforms;   // one a frame
};

struct Vertex_Animation {
    uint64_t id = 0;
    int64_t n_frames = 0;
    std::vector<Model_Vertex> vertices;   // n_frames x the mesh's length, frame after frame
};

struct Mesh {
    uint64_t id = 0;
    bool skinned = false;
    bool vertex_anim = false;
    std::string name;
    // First vertex of the current, previous and scratch runs, in vertices from
    // the model's start; all three equal without vertex animation.
    int64_t curr_offset = 0;
    int64_t prev_offset = 0;
    int64_t temp_offset = 0;
    int64_t length = 0;
    int64_t transformed_vertices_offset = 0;   // from the model's first transformed vertex
    bool vertices_swapped = false;
    bool mats_swapped = false;
    Matrix4 global_transform{};
    std::vector<Keyframe_Animation> keyframe_animations;
    std::vector<Vertex_Animation> vertex_animations;
    Matrix4 curr_mat{};
    Matrix4 prev_mat{};
    int64_t keyframe_anim_index = -1;
    int64_t vertex_anim_index = -1;
};

struct Bone {
    uint64_t id = 0;
    std::string name;
    Matrix4 inv_bind_pose{};
    Matrix4 global_transform{};
};

// A copy of a file's keyframe animations, each with its own frames.
struct Keyframe_Animation_Copy {
    uint64_t id = 0;
    std::vector<kam::FBX_Transform> frames;
};

struct Animated_Camera {
    std::string name;
    float film_dimensions[2] = {};
    kam::FBX_Transform global_transform{};
    float fov = 0;
    float near_plane = 0;
    float far_plane = 0;
    std::vector<kam::FBX_Transform> global_transforms;   // one a frame of the selected animation
    std::vector<float> fovs;                             // beside global_transforms
    std::vector<Keyframe_Animation_Copy> animations;     // as loaded, two records a frame
};

// An animation take of the file, its name owned here.
struct Animation {
    std::string name;
    float frame_rate = 0;
    uint32_t frame_count = 0;
    kam::FBX_Range time_range{};
    float duration = 0;
};

// What the voxelisation knows of the volumes of the model's slot: the slot,
// the size and the distance texture at the last full clear. While all three
// hold, the volumes hold only what the previous voxelisation wrote, and a
// clear masked by its tiles replaces the full one.
struct Volume_Clear_Record {
    int64_t slot = -1;
    uint32_t size[3] = {};
    uint64_t texture = 0;
};

struct Model {
    // From here to prev_mat: state the settings hash leaves out.
    bool uploaded = false;
    Asset* asset = nullptr;
    AABB bounds;
    std::vector<Mesh> meshes;
    std::vector<Bone> bones;
    std::vector<Matrix4> bone_tracks;   // skinning matrix per (frame, bone): frame * bones + bone
    std::vector<Matrix4> bone_xforms;   // animated bone transform, same indexing
    std::vector<Matrix4> bone_matrices;
    std::vector<std::array<float, 4>> bone_masks;
    int64_t skeleton_frames = 0;
    std::vector<Keyframe_Animation_Copy> skeleton_animations;
    int64_t vertices_offset = 0;   // bytes, in the model buffer
    int64_t bones_curr_offset = 0;
    int64_t bones_prev_offset = 0;
    int64_t bones_mask_offset = 0;
    bool bones_swapped = false;
    int64_t vertices = 0;               // vertex slots uploaded
    int64_t vertices_transformed = 0;   // sum of the meshes' lengths
    int64_t transformed_vertices_offset = 0;
    Matrix4 prev_mat{};
    Matrix4 curr_mat{};
    Model_Mask masks[4];
    bool default_rendered_mask = false;
    bool rendered_masks[4] = {};
    bool loop_animation = false;
    bool override_fps = false;
    float frame_rate = 0;
    float frame_offset = 0;
    float duration_offset = 0;
    float albedo[3] = {};
    bool volumetric_shading = false;
    float lighting_bias = 0;
    float thickness_collision = 0;
    Volume_Clear_Record volumes_cleared;
};
// The model's GPU-side parts, carried in its declaration without their own.
BASE_REFLECT_DECLARE(AABB);
BASE_REFLECT_DECLARE(Mesh);
BASE_REFLECT_DECLARE(Bone);
BASE_REFLECT_DECLARE(Keyframe_Animation_Copy);
BASE_REFLECT_DECLARE(Volume_Clear_Record);

struct Asset {
    Context* ctx = nullptr;
    double timeline_time = 0;
    std::vector<Animation> animations;
    int64_t curr_anim_index = -1;
    int64_t prev_anim_index = -1;
    int64_t model_index = -1;   // slot in the simulation context's models, or -1
    std::vector<Animated_Camera> cameras;
    bool uploaded = false;
    kam::Resource* resource = nullptr;
};

// The matrix translation x rotation x scale of a transform (first three lanes
// of translation and scale, rotation quaternion x, y, z, w).
Matrix4 fbx_transform_to_matrix(const kam::FBX_Transform& transform);

// Translation and scale blended linearly over all four lanes; rotation by
// spherical interpolation along the shorter arc (linear and renormalised when
// the rotations are nearly equal).
kam::FBX_Transform lerp_transform(const kam::FBX_Transform& a, const kam::FBX_Transform& b, float t);

// The two neighbouring frames of an animation at a time (seconds) and the
// fraction between them. No animation, or one without frames: frames 0 and 0,
// fraction 0.
struct Animation_Frames {
    int64_t a = 0;
    int64_t b = 0;
    float fraction = 0;
};
Animation_Frames get_animation_frames(double time, bool loop, bool override_fps, float fps, float frame_offset,
                                      float duration_offset, const Animation* animation);

// The asset's current animation: animations[min(curr_anim_index, count - 1)]
// when curr_anim_index >= 0 and there is one, else null.
const Animation* current_animation(const Asset* asset);

}  // namespace cindrova_simulator
