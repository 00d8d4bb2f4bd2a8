// libFuzzer target: a VDB file held in memory is probed and read whole. Any
// crash, leak, or allocation beyond what the input can justify is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/log.h"
#include "kam/vdb.h"
#include "kio/kio.h"

namespace {

kio::Context* context() {
    static kio::Context* ctx = [] {
        auto* c = new kio::Context();
        kio::Init_Options options;
        options.flags = kio::Init_Flag::MEM_MOUNT;
        kio::init(c, options);
        return c;
    }();
    return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    base::Logger quiet;
    quiet.procedure = [](void*, base::Log_Level, std::string_view, const base::Source_Location&) {};
    base::set_context_logger(quiet);
    // Small limits keep each input quick; the checks are the same.
    kam::volume_read_set_tile_voxel_limit(1 << 21);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kio::Context* ctx = context();
    const std::string path = kio::mem_link_bytes(ctx, data, size, false);
    kio::Stream_Result s = kio::open_path(ctx, path, kio::File_Flag::READ);
    if (!s.ok) return 0;
    kam::volume_test(nullptr, s.stream);
    kam::Read_Result r = kam::volume_read(nullptr, s.stream, 0);
    if (r.ok) kam::volume_free_untyped(nullptr, r.data);
    kio::stream_close(s.stream);
    return 0;
}
