#pragma once
// The model exchange records: one tree of plain records rooted in an
// FBX_Scene, whatever file a model came from. Slices and strings are
// {pointer, count} pairs; every record ends in a block of bytes that the FBX
// bridge keeps for its own storage (all zero in records built here).
#include <cstddef>
#include <cstdint>

namespace base {
class Arena;
}

namespace kam {

template <typename T>
struct Slice {
    T* data;
    uint64_t count;
};

struct String {
    const char* data;
    uint64_t length;
};

struct alignas(16) FBX_Vector {
    float v[4];
};

// Readers use only the first three lanes of translation and scale.
// Identity unless set, written as the FBX bridge writes it.
struct alignas(16) FBX_Transform {
    FBX_Vector translation{{0, 0, 0, 1}};
    FBX_Vector rotation{{0, 0, 0, 1}};   // quaternion x, y, z, w
    FBX_Vector scale{{1, 1, 1, 1}};
};

// Seconds.
struct FBX_Range {
    float beg;
    float end;
};

struct Vec4 {
    float v[4];
};
struct Vec2 {
    float v[2];
};
struct UVec4 {
    uint32_t v[4];
};

struct FBX_Vertices {
    Slice<Vec4> positions;
    Slice<Vec4> tangents;
    Slice<Vec4> normals;
    Slice<Vec4> colors;
    Slice<Vec2> uv0;
    Slice<Vec2> uv1;
    Slice<Vec2> uv2;
    Slice<Vec2> uv3;
    Slice<Vec4> bone_weights;
    Slice<UVec4> bone_indices;
    uint8_t padding[240];
};

// An animation take; frame k is sampled at time_range.beg + k / frame_rate.
struct FBX_Animation {
    String name;
    float frame_rate;
    uint32_t frame_count;   // round(frame_rate * duration) + 1
    FBX_Range time_range;
    float duration;
    uint8_t padding[24];
};

// Per sampled frame of the take `id`, a transform (cameras: two records a
// frame, the second holding the field of view in translation x).
struct FBX_Keyframe_Animation {
    Slice<FBX_Transform> frames;
    uint64_t id;
    uint8_t padding[24];
};

// Per sampled frame of the take `id`, the whole vertex record.
struct FBX_Vertex_Animation {
    Slice<FBX_Vertices> frames;
    uint64_t id;
    uint8_t padding[24];
};

struct alignas(16) FBX_Bone {
    String name;
    FBX_Transform inv_bind_pose;
    FBX_Transform global_transform;
    int32_t bone_ref;
    uint8_t padding[32];
};

// Bone b at sampled frame k is frames[b + k * bones.count] of each animation.
struct FBX_Skeleton {
    Slice<FBX_Bone> bones;
    Slice<FBX_Keyframe_Animation> animations;
    uint8_t padding[48];
};

struct alignas(16) FBX_Camera {
    String name;
    float film_dimensions[2];   // millimetres
    float fov;
    float near_plane;
    float far_plane;
    FBX_Transform global_transform;
    Slice<FBX_Keyframe_Animation> keyframe_animations;
    uint8_t padding[48];
};

struct alignas(16) FBX_Light {
    String name;
    FBX_Vector color;
    float intensity;
    uint32_t light_type;   // 0 point, 1 directional, 2 spot
    FBX_Vector position;
    FBX_Vector rotation;
    float inner_angle;
    float outer_angle;
    float spare[2];
    Slice<FBX_Keyframe_Animation> keyframe_animations;
    uint8_t padding[48];
};

struct alignas(16) FBX_Mesh {
    FBX_Transform transform;
    String name;
    String node_name;
    Slice<uint32_t> indices;
    Slice<FBX_Keyframe_Animation> keyframe_animations;
    Slice<FBX_Vertex_Animation> vertex_animations;
    FBX_Vertices* vertices;
    uint32_t skinned;
    uint8_t padding[592];
};

struct FBX_Model {
    Slice<FBX_Mesh> meshes;
    FBX_Skeleton* skeleton;
    uint8_t padding[112];
};

struct FBX_Scene {
    Slice<FBX_Model> models;
    Slice<FBX_Light> lights;
    Slice<FBX_Camera> cameras;
    Slice<FBX_Animation> animations;
    uint32_t scene_flags;
    uint32_t use_count;
    uint8_t padding[96];
};

static_assert(sizeof(FBX_Transform) == 48 && alignof(FBX_Transform) == 16);
static_assert(sizeof(FBX_Animation) == 64 && alignof(FBX_Animation) == 8);
static_assert(sizeof(FBX_Keyframe_Animation) == 48 && alignof(FBX_Keyframe_Animation) == 8);
static_assert(sizeof(FBX_Vertex_Animation) == 48 && alignof(FBX_Vertex_Animation) == 8);
static_assert(sizeof(FBX_Camera) == 160 && alignof(FBX_Camera) == 16);
static_assert(offsetof(FBX_Camera, global_transform) == 48 && offsetof(FBX_Camera, padding) == 112);
static_assert(sizeof(FBX_Light) == 160 && alignof(FBX_Light) == 16);
static_assert(offsetof(FBX_Light, position) == 48 && offsetof(FBX_Light, padding) == 112);
static_assert(sizeof(FBX_Bone) == 160 && alignof(FBX_Bone) == 16);
static_assert(offsetof(FBX_Bone, bone_ref) == 112);
static_assert(sizeof(FBX_Skeleton) == 80 && alignof(FBX_Skeleton) == 8);
static_assert(sizeof(FBX_Vertices) == 400 && alignof(FBX_Vertices) == 8);
static_assert(sizeof(FBX_Mesh) == 736 && alignof(FBX_Mesh) == 16);
static_assert(offsetof(FBX_Mesh, padding) == 140);
static_assert(sizeof(FBX_Model) == 136 && alignof(FBX_Model) == 8);
static_assert(sizeof(FBX_Scene) == 168 && alignof(FBX_Scene) == 8);

// The data of a model writer row: the scene and the arena that owns
// everything it points to.
// The arena is made with new; the record comes from the context allocator.
struct Scene_Export {
    base::Arena* arena;
    FBX_Scene scene;
};

}  // namespace kam
