// libFuzzer target: an archive held in memory is mounted, walked and read
// whole. Any crash, leak or endless walk is a finding.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kio/fuzz/memory_context.h"
#include "kio/kio.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Small limits keep each input quick; the checks are the same.
    kio::Context* ctx = kio_fuzz::memory_context();
    ctx->zip_limits.max_entry_size = 1 << 20;
    ctx->zip_limits.max_total_size = 4 << 20;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    kio::Context* ctx = kio_fuzz::memory_context();
    kio::Mount_Result m = kio::mount_from_memory(ctx, "fz", data, size);
    if (!m.ok) return 0;
    std::vector<std::string> folders{"fz://"};
    size_t visited = 0;
    while (!folders.empty()) {
        const std::string folder = folders.back();
        folders.pop_back();
        for (const kio::Ent& e : kio::list(ctx, folder).ents) {
            if (e.name.empty() || ++visited > 100000) __builtin_trap();   // a walk must end
            const std::string path = folder + (folder.back() == '/' ? "" : "/") + e.name;
            if (e.kind == kio::Ent_Kind::DIRECTORY) folders.push_back(path);
            else kio::read_entire_file(ctx, path);
        }
    }
    kio::unmount(ctx, m.mount);
    return 0;
}
