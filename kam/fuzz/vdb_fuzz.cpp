// libFuzzer target: a VDB file held in memory is probed and read whole. Any
// crash, leak, or allocation beyond what the input can justify is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "kam/vdb.h"
#include "kio/fuzz/memory_context.h"
#include "kio/kio.h"
#include "testing/fuzz_support.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    cindrova_testing::drop_log_messages();
    // Small limits keep each input quick; the checks are the same.
    kam::volume_read_set_tile_voxel_limit(1 << 21);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kio::Context* ctx = kio_fuzz::memory_context();
    const std::string path = kio::mem_link_bytes(ctx, data, size, false);
    kio::Stream_Result s = kio::open_path(ctx, path, kio::File_Flag::READ);
    if (!s.ok) return 0;
    kam::volume_test(nullptr, s.stream);
    kam::Read_Result r = kam::volume_read(nullptr, s.stream, 0);
    if (r.ok) kam::volume_free_untyped(nullptr, r.data);
    kio::stream_close(s.stream);
    return 0;
}
