#pragma once
// PNG, JPG, HDR, BMP and TGA: their probes, one reader through stb_image,
// writers through stb_image_write, and a 16-bit PNG encoder of our own.
#include <cstdint>
#include <span>
#include <vector>

#include "kam/context.h"

namespace kam {

bool image_test_png(Context* ctx, kio::Stream* stream);
bool image_test_jpg(Context* ctx, kio::Stream* stream);
bool image_test_hdr(Context* ctx, kio::Stream* stream);
bool image_test_bmp(Context* ctx, kio::Stream* stream);
bool image_test_tga(Context* ctx, kio::Stream* stream);

Read_Result image_read_stb(Context* ctx, kio::Stream* stream, uint64_t flags);

bool image_write_png(Context* ctx, kio::Stream* dst, void* image, uint64_t flags);
bool image_write_jpg(Context* ctx, kio::Stream* dst, void* image, uint64_t flags);
bool image_write_hdr(Context* ctx, kio::Stream* dst, void* image, uint64_t flags);
bool image_write_bmp(Context* ctx, kio::Stream* dst, void* image, uint64_t flags);
bool image_write_tga(Context* ctx, kio::Stream* dst, void* image, uint64_t flags);

// JPG bytes of 8-bit RGBA pixels (rows top first) at a quality of 1 to 100;
// empty when the size is not positive or the pixels are too few.
std::vector<uint8_t> encode_jpg_rgba8(std::span<const uint8_t> pixels, int32_t width, int32_t height, int quality);

// The write function handed to stb_image_write.
void stb_write_callback(void* context, void* data, int size);

// Reads exactly size bytes at the stream's cursor and advances it by them.
bool stream_read_exact(kio::Stream* stream, void* data, uint64_t size);
// Writes all bytes at the stream's cursor and advances it by them.
bool stream_write_exact(kio::Stream* stream, const void* data, uint64_t size);

}  // namespace kam
