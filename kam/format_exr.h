#pragma once
// OpenEXR images through the library's core C interface, with its I/O on
// kio streams. Channels group into layers by "layer.letter" names.
#include <cstdint>
#include <string>

#include "kam/context.h"
#include "kam/image.h"

namespace kam {

// Writer flag: one part per layer (bare channel names) instead of one part.
constexpr uint64_t EXR_PART_PER_LAYER = 4;

bool image_test_exr(Context* ctx, kio::Stream* stream);
Read_Result image_read_exr(Context* ctx, kio::Stream* stream, uint64_t flags);
bool image_write_exr(Context* ctx, kio::Stream* dst, void* image, uint64_t flags);
// "R" for the layer "main" or with bare names, else "layer.R".
std::string exr_channel_name(const Image_Layer* layer, char letter, bool bare);

}  // namespace kam
