#pragma once
// Images and textures as they cross the renderer's back-end interface.
#include <cstdint>
#include <span>

#include "base/allocator.h"

namespace kui_renderer {

// The pixel format of an image.
enum class Channel_Kind : uint32_t {
    NONE = 0,
    R = 1,
    RG = 2,
    RGBA = 3,
    RF16 = 4,
    RGF16 = 5,
    RGBAF16 = 6,
};

int64_t bytes_per_pixel(Channel_Kind kind);

// height rows of width pixels, packed without padding, the first row first
// (sampled at v = 0, the top of a textured primitive). An empty data carries
// no pixels yet. The image owns data.
struct Image {
    int32_t width = 0;
    int32_t height = 0;
    Channel_Kind channels = Channel_Kind::NONE;
    std::span<uint8_t> data;
};

// width x height zeroed pixels of the kind, from the allocator.
Image create_image_blank(int32_t width, int32_t height, Channel_Kind channels,
                         base::Allocator* allocator = base::context_allocator());
// Frees data with the allocator that made it.
void destroy_image(Image* image, base::Allocator* allocator = base::context_allocator());

// Opaque: each back-end decides what a texture pointer points at.
struct Texture;

enum class Texture_Filter : uint64_t { LINEAR = 0, NEAREST = 1 };
enum class Texture_Wrap : uint64_t { CLAMP = 0, REPEAT = 1 };

}  // namespace kui_renderer
