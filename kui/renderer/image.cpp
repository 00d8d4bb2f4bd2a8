// Images that cross the back-end interface.
#include "kui/renderer/image.h"

#include <cstring>

namespace kui_renderer {

int64_t bytes_per_pixel(Channel_Kind kind) {
    switch (kind) {
        case Channel_Kind::NONE: return 0;
        case Channel_Kind::R: return 1;
        case Channel_Kind::RG: return 2;
        case Channel_Kind::RGBA: return 4;
        case Channel_Kind::RF16: return 2;
        case Channel_Kind::RGF16: return 4;
        case Channel_Kind::RGBAF16: return 8;
    }
    return 0;
}

Image create_image_blank(int32_t width, int32_t height, Channel_Kind channels, base::Allocator* allocator) {
    Image image{width, height, channels, {}};
    if (width <= 0 || height <= 0) return image;
    size_t size = size_t(width) * size_t(height) * size_t(bytes_per_pixel(channels));
    if (size == 0) return image;
    auto* data = static_cast<uint8_t*>(allocator->allocate(size, 16));
    std::memset(data, 0, size);
    image.data = {data, size};
    return image;
}

void destroy_image(Image* image, base::Allocator* allocator) {
    if (image->data.data()) allocator->deallocate(image->data.data(), image->data.size(), 16);
    image->data = {};
}

}  // namespace kui_renderer
