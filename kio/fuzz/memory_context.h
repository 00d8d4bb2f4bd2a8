#pragma once
// For the fuzz targets: one file system context with the memory mount, made
// on first use and kept for all the runs of the process.
#include "kio/kio.h"

namespace kio_fuzz {

inline kio::Context* memory_context() {
    static kio::Context* ctx = [] {
        auto* c = new kio::Context();
        kio::Init_Options options;
        options.flags = kio::Init_Flag::MEM_MOUNT;
        kio::init(c, options);
        return c;
    }();
    return ctx;
}

}  // namespace kio_fuzz
