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

struct alignas(16) FBX_Transform_Record {
    FBX_Vector translation;
    FBX_Vector rotation;   // quaternion x, y, z, w
    FBX_Vector scale;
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

struct FBX_Keyframe_Animation;
struct FBX_Vertex_Animation;
struct FBX_Skeleton;
struct FBX_Light;
struct FBX_Camera;
struct FBX_Animation_Record;

struct alignas(16) FBX_Mesh {
    FBX_Transform_Record transform;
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
    Slice<FBX_Animation_Record> animations;
    uint32_t scene_flags;
    uint32_t use_count;
    uint8_t padding[96];
};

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
