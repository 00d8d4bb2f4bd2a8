#pragma once
// FBX scenes: the probe of the binary format. Reading goes through the FBX
// bridge, which the application puts behind this row (fbxbridge::
// register_reader); a context without it refuses a probed FBX file with a
// log line that says so.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kam/context.h"

namespace kam {

// True exactly for a stream that starts with the binary FBX signature.
bool fbx_test(Context* ctx, kio::Stream* stream);
// Refuses the file (no scene): the reader of a context without the bridge.
Read_Result fbx_read(Context* ctx, kio::Stream* stream, uint64_t flags);
void fbx_free(Context* ctx, void* data);

// The layout of one exchange record as a side of the FBX bridge was built
// with it: size, alignment and the size of the record's closing padding, in
// bytes. Both sides list the records in the same order.
struct Type_Traits {
    uint64_t size;
    uint64_t alignment;
    uint64_t padding;
};
constexpr size_t TYPE_TRAITS_COUNT = 11;
// The application's table: FBX_Animation, FBX_Keyframe_Animation,
// FBX_Vertex_Animation, FBX_Camera, FBX_Light, FBX_Mesh, FBX_Model,
// FBX_Scene, FBX_Bone, FBX_Skeleton, FBX_Vertices.
const Type_Traits* type_traits();
const char* type_traits_name(size_t index);
// One line per value of the bridge's table that differs from the
// application's ("padding of FBX_Mesh: application 592, bridge 600"),
// padding, then size, then alignment of each record.
std::vector<std::string> compare_traits(const Type_Traits* bridge);
// The layout check run before every call into the bridge: returns only when
// both sides agree; otherwise prints the differences and ends the program,
// since records of two layouts would corrupt each other's memory.
void assert_traits(const Type_Traits* bridge);
// Frees the data of the FBX writer row: the arena, then the record.
void fbx_export_free(Context* ctx, void* data);

}  // namespace kam
