#include "kam/format_fbx.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory_resource>

#include "base/log.h"
#include "kam/format_obj.h"
#include "kam/model.h"

namespace kam {

namespace {
// "Kaydara FBX Binary", two spaces and a zero byte.
constexpr char FBX_SIGNATURE[21] = {'K', 'a', 'y', 'd', 'a', 'r', 'a', ' ', 'F', 'B', 'X', ' ', 'B', 'i', 'n',
                                    'a', 'r', 'y', ' ', ' ', '\0'};
}  // namespace

bool fbx_test(Context*, kio::Stream* stream) {
    if (!stream || !kio::stream_ok(stream)) return false;
    const kio::Size_Result size = kio::stream_size(stream);
    if (!size.ok) return false;
    stream->cursor = 0;
    char bytes[sizeof FBX_SIGNATURE];
    uint64_t got = 0;
    while (got < sizeof bytes) {
        const kio::Count_Result r = kio::stream_read_at(stream, bytes + got, sizeof bytes - got, got);
        if (!r.ok || r.count == 0) return false;
        got += r.count;
    }
    stream->cursor += sizeof bytes;
    return std::memcmp(bytes, FBX_SIGNATURE, sizeof bytes) == 0;
}

Read_Result fbx_read(Context*, kio::Stream*, uint64_t) {
    log_error("Cannot import the FBX file: this build has no FBX importer (OBJ and Alembic files import)");
    return {};
}

void fbx_free(Context*, void*) {}

namespace {
template <typename T> constexpr Type_Traits traits_of() { return {sizeof(T), alignof(T), sizeof(T::padding)}; }
constexpr Type_Traits APPLICATION_TRAITS[TYPE_TRAITS_COUNT] = {
    traits_of<FBX_Animation>(),
    traits_of<FBX_Keyframe_Animation>(),
    traits_of<FBX_Vertex_Animation>(),
    traits_of<FBX_Camera>(),
    traits_of<FBX_Light>(),
    traits_of<FBX_Mesh>(),
    traits_of<FBX_Model>(),
    traits_of<FBX_Scene>(),
    traits_of<FBX_Bone>(),
    traits_of<FBX_Skeleton>(),
    traits_of<FBX_Vertices>(),
};
constexpr const char* TRAITS_NAMES[TYPE_TRAITS_COUNT] = {
    "FBX_Animation",
    "FBX_Keyframe_Animation",
    "FBX_Vertex_Animation",
    "FBX_Camera",
    "FBX_Light",
    "FBX_Mesh",
    "FBX_Model",
    "FBX_Scene",
    "FBX_Bone",
    "FBX_Skeleton",
    "FBX_Vertices",
};
}  // namespace

const Type_Traits* type_traits() { return APPLICATION_TRAITS; }

const char* type_traits_name(size_t index) { return index < TYPE_TRAITS_COUNT ? TRAITS_NAMES[index] : ""; }

std::vector<std::string> compare_traits(const Type_Traits* bridge) {
    std::vector<std::string> lines;
    auto differs = [&](const char* what, size_t i, uint64_t ours, uint64_t theirs) {
        if (ours == theirs) return;
        char line[160];
        std::snprintf(line, sizeof line, "%s of %s: application %llu, bridge %llu", what, TRAITS_NAMES[i],
                      (unsigned long long)ours, (unsigned long long)theirs);
        lines.emplace_back(line);
    };
    for (size_t i = 0; i < TYPE_TRAITS_COUNT; i++) {
        const Type_Traits& a = APPLICATION_TRAITS[i];
        const Type_Traits b = bridge ? bridge[i] : Type_Traits{0, 0, 0};
        differs("padding", i, a.padding, b.padding);
        differs("size", i, a.size, b.size);
        differs("alignment", i, a.alignment, b.alignment);
    }
    return lines;
}

void assert_traits(const Type_Traits* bridge) {
    const std::vector<std::string> lines = compare_traits(bridge);
    if (lines.empty()) return;
    for (const std::string& line : lines) std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    log_fatal("The application's and the FBX bridge's exchange record layouts do not match");
    std::abort();
}

void fbx_export_free(Context* ctx, void* data) { obj_export_free(ctx, data); }

}  // namespace kam
