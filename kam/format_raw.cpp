// RAW images.
#include "kam/format_raw.h"
#include "kam/context.h"

#include <algorithm>

#include "kam/image_stb.h"

namespace kam {

namespace {
constexpr uint16_t RAW_BIG_ENDIAN = 8;
}

uint64_t raw_options_pack(const RAW_Options& o) {
    return uint64_t(o.w) | (uint64_t(o.h) << 16) | (uint64_t(static_cast<uint16_t>(o.format)) << 32) |
           (uint64_t(o.flags) << 48);
}

RAW_Options raw_options_unpack(uint64_t flags) {
    RAW_Options o;
    o.w = static_cast<uint16_t>(flags);
    o.h = static_cast<uint16_t>(flags >> 16);
    o.format = static_cast<Image_Format>(static_cast<uint16_t>(flags >> 32));
    o.flags = static_cast<uint16_t>(flags >> 48);
    return o;
}

Read_Result image_read_raw(Context* ctx, kio::Stream* stream, uint64_t flags) {
    const RAW_Options o = raw_options_unpack(flags);
    // A format number outside the table describes no pixels.
    if (!image_format_valid(static_cast<uint16_t>(o.format))) return {};
    const Image_Format_Info& info = image_format_info(o.format);
    kio::Bytes_Result file = read_file_within_limit(stream, "images");
    if (!file.ok) return {};
    const uint64_t expected = static_cast<uint64_t>(info.bits_per_pixel) * o.h * o.w / 8;
    if (file.data.size() != expected) return {};
    std::span<uint8_t> pixels = allocate_pixels(expected);
    if (expected > 0 && pixels.empty()) return {};
    std::copy(file.data.begin(), file.data.end(), pixels.begin());
    Image_Result made = image_new(kio::stream_path(stream));
    if (!made.ok) {
        free_pixels(pixels);
        return {};
    }
    Layer_Result added = image_add_layer(made.image, "main", o.format, o.w, o.h, pixels, Image_Data_Mode::TAKE);
    if (!added.ok) {
        image_free(made.image);
        free_pixels(pixels);
        return {};
    }
    if (o.flags & RAW_BIG_ENDIAN) {
        const int width = info.bits_per_pixel / info.channels;
        std::span<uint8_t> d = added.layer->data;
        if (width == 16)
            for (size_t i = 0; i + 1 < d.size(); i += 2) std::swap(d[i], d[i + 1]);
        else if (width == 32)
            for (size_t i = 0; i + 3 < d.size(); i += 4) std::reverse(d.begin() + i, d.begin() + i + 4);
    }
    if (!image_apply_read_flags(ctx, made.image, o.flags)) {
        image_free(made.image);
        return {};
    }
    return {made.image, true};
}

bool image_write_raw(Context*, kio::Stream* dst, void* data, uint64_t) {
    auto* image = static_cast<Image*>(data);
    if (!kio::stream_ok(dst) || !image || image->layers.empty()) return false;
    const Image_Layer* layer = image->layers.front();
    return stream_write_exact(dst, layer->data.data(), layer->data.size());
}

}  // namespace kam
