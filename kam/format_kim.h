#pragma once
// KIM: the system's own lossless layered image file, one tagged-encoding
// document holding every layer with its name, format, size, pixels and
// metadata.
#include <cstdint>
#include <span>

#include "kam/context.h"
#include "kam/image.h"

namespace kse {
struct Reader;
}

namespace kam {

constexpr int64_t KIM_VERSION = 1280;
constexpr int64_t KIM_MAX_SIDE = 16384;

bool image_test_kim(Context* ctx, kio::Stream* stream);
Read_Result image_read_kim_kio(Context* ctx, kio::Stream* stream, uint64_t flags);
Image_Result image_read_kim_kse(kse::Reader& reader);
bool image_write_kim(Context* ctx, kio::Stream* dst, void* image, uint64_t flags);

}  // namespace kam
