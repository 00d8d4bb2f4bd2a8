// Textures from image files held in memory, read through the asset context.
#include <cstring>

#include "base/log.h"
#include "kam/context.h"
#include "kam/image.h"
#include "kio/kio.h"
#include "kui/renderer/renderer.h"

namespace kui_renderer {

namespace {

constexpr kio::Cache_Policy READ_CACHE = {4096, 256};

// The channel kind the first layer's format uploads as; NONE for formats the
// interface does not draw (sRGB without alpha, three channels, 16-bit
// normalised, 32-bit float and integer formats).
Channel_Kind channel_kind_of(kam::Image_Format format) {
    switch (format) {
    case kam::Image_Format::SRGBA: return Channel_Kind::RGBA;
    case kam::Image_Format::R_UNORM8: return Channel_Kind::R;
    case kam::Image_Format::RG_UNORM8: return Channel_Kind::RG;
    case kam::Image_Format::RGBA_UNORM8: return Channel_Kind::RGBA;
    case kam::Image_Format::R_F16: return Channel_Kind::RF16;
    case kam::Image_Format::RG_F16: return Channel_Kind::RGF16;
    case kam::Image_Format::RGBA_F16: return Channel_Kind::RGBAF16;
    default: return Channel_Kind::NONE;
    }
}

}  // namespace

Channel_Kind channel_kind_of_image_format(uint16_t format) { return channel_kind_of(kam::Image_Format(format)); }

Texture* create_image_from_kam_image_layer(Renderer* renderer, std::span<const uint8_t> bytes, std::string_view label,
                                           base::Source_Location location, base::Allocator* allocator,
                                           std::array<int32_t, 2>* size, uint64_t read_flags) {
    if (!renderer || !renderer->backend || !renderer->kam_ctx || !renderer->kam_ctx->kio_ctx) return nullptr;
    Image image;
    const std::string path = kio::mem_link_bytes(renderer->kam_ctx->kio_ctx, bytes.data(), bytes.size(), false);
    if (path.empty()) return nullptr;
    kam::Resource* request = kam::read_file(renderer->kam_ctx, path, read_flags, "", READ_CACHE);
    if (!request) return nullptr;
    const kam::Status status = kam::wait(request);
    if (status == kam::Status::COMPLETED) {
        const auto* read = static_cast<const kam::Image*>(kam::result(request));
        const kam::Image_Layer* layer = read && !read->layers.empty() ? read->layers[0] : nullptr;
        const Channel_Kind kind = layer ? channel_kind_of(layer->format) : Channel_Kind::NONE;
        if (kind != Channel_Kind::NONE) {
            const int32_t w = int32_t(layer->dimensions[0]), h = int32_t(layer->dimensions[1]);
            const uint64_t size = uint64_t(w) * uint64_t(h) * uint64_t(bytes_per_pixel(kind));
            if (w > 0 && h > 0 && layer->data.size() >= size) {
                image = create_image_blank(w, h, kind, allocator);
                if (image.data.size() >= size) std::memcpy(image.data.data(), layer->data.data(), size);
            }
        }
    } else {
        log_warn("Image \"%.*s\" could not be read", int(label.size()), label.data());
    }
    kam::dispose(request);
    const Texture_Created created =
        renderer->backend->texture_create(renderer->ctx, image, Texture_Filter::LINEAR, Texture_Wrap::CLAMP, label,
                                          location);
    if (size) *size = {image.width, image.height};
    destroy_image(&image, allocator);
    return created.ok ? created.texture : nullptr;
}

}  // namespace kui_renderer
