#pragma once
// RAW images: the bare pixel bytes of one layer, shaped by options the
// caller packs into the read flags.
#include <cstdint>

#include "kam/context.h"
#include "kam/image.h"

namespace kam {

struct RAW_Options {
    uint16_t w = 0;
    uint16_t h = 0;
    Image_Format format = Image_Format::SRGB;
    uint16_t flags = 0;   // 2: widen to four channels, 8: big-endian file, 16: octahedral transform
};
static_assert(sizeof(RAW_Options) == 8);

uint64_t raw_options_pack(const RAW_Options& options);
RAW_Options raw_options_unpack(uint64_t flags);

Read_Result image_read_raw(Context* ctx, kio::Stream* stream, uint64_t flags);
bool image_write_raw(Context* ctx, kio::Stream* dst, void* image, uint64_t flags);

}  // namespace kam
