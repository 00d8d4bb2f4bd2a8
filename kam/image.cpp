// Layered images and the conversions of their layers.
#include "kam/image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory_resource>
#include <new>

#include "base/half.h"
#include "base/reflect_define.h"
#include "kam/context.h"
#include "kts/kts.h"

namespace kam {

BASE_REFLECT_ENUM(Image_Format, SRGB, SRGBA, R_UNORM8, RG_UNORM8, RGB_UNORM8, RGBA_UNORM8, R_UNORM16, RG_UNORM16,
                  RGB_UNORM16, RGBA_UNORM16, R_F16, RG_F16, RGB_F16, RGBA_F16, R_F32, RG_F32, RGB_F32, RGBA_F32, R_U8,
                  RG_U8, RGB_U8, RGBA_U8, R_U16, RG_U16, RGB_U16, RGBA_U16, R_U32, RG_U32, RGB_U32, RGBA_U32)

namespace {

using CT = Image_Channel_Type;

constexpr Image_Format_Info FORMAT_TABLE[IMAGE_FORMAT_COUNT] = {
    {3, 24, CT::UNORM8},   {4, 32, CT::UNORM8},   {1, 8, CT::UNORM8},    {2, 16, CT::UNORM8},
    {3, 24, CT::UNORM8},   {4, 32, CT::UNORM8},   {1, 16, CT::UNORM16},  {2, 32, CT::UNORM16},
    {3, 48, CT::UNORM16},  {4, 64, CT::UNORM16},  {1, 16, CT::F16},      {2, 32, CT::F16},
    {3, 48, CT::F16},      {4, 64, CT::F16},      {1, 32, CT::F32},      {2, 64, CT::F32},
    {3, 96, CT::F32},      {4, 128, CT::F32},     {1, 8, CT::U8},        {2, 16, CT::U8},
    {3, 24, CT::U8},       {4, 32, CT::U8},       {1, 16, CT::U16},      {2, 32, CT::U16},
    {3, 48, CT::U16},      {4, 64, CT::U16},      {1, 32, CT::U32},      {2, 64, CT::U32},
    {3, 96, CT::U32},      {4, 128, CT::U32},
};
constexpr Image_Format_Info NO_FORMAT{};

constexpr size_t PIXEL_ALIGNMENT = 16;

void layer_clear(Image_Layer* layer) {
    layer->name.clear();
    layer->name.shrink_to_fit();
    layer->format = Image_Format::SRGB;
    layer->dimensions[0] = layer->dimensions[1] = 0;
    layer->data = {};
    layer->owns_data = false;
    Image_Metadata().swap(layer->metadata);
    layer->allocator = nullptr;
}

Image_Layer* new_layer(base::Allocator* allocator) {
    std::pmr::polymorphic_allocator<Image_Layer> a(allocator);
    try {
        return a.new_object<Image_Layer>();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void delete_layer(Image_Layer* layer, base::Allocator* allocator) {
    std::pmr::polymorphic_allocator<Image_Layer> a(allocator);
    a.delete_object(layer);
}

uint64_t bytes_per_pixel(Image_Format f) { return static_cast<uint64_t>(image_format_info(f).bits_per_pixel) / 8; }

}  // namespace

const Image_Format_Info& image_format_info(Image_Format format) {
    const auto i = static_cast<uint16_t>(format);
    return i < IMAGE_FORMAT_COUNT ? FORMAT_TABLE[i] : NO_FORMAT;
}

bool image_format_valid(uint16_t value) { return value < IMAGE_FORMAT_COUNT; }

uint64_t image_layer_size(Image_Format format, uint32_t width, uint32_t height) {
    return (static_cast<uint64_t>(width) * height * image_format_info(format).bits_per_pixel + 7) / 8;
}

std::span<uint8_t> allocate_pixels(uint64_t size, base::Allocator* allocator) {
    if (size == 0) return {};
    try {
        auto* p = static_cast<uint8_t*>(allocator->allocate(size, PIXEL_ALIGNMENT));
        return {p, size};
    } catch (const std::bad_alloc&) {
        return {};
    }
}

void free_pixels(std::span<uint8_t> data, base::Allocator* allocator) {
    if (!data.empty()) allocator->deallocate(data.data(), data.size(), PIXEL_ALIGNMENT);
}

Image_Result image_new(std::string_view name, base::Allocator* allocator) {
    std::pmr::polymorphic_allocator<Image> a(allocator);
    Image* image = nullptr;
    try {
        image = a.new_object<Image>();
    } catch (const std::bad_alloc&) {
        return {};
    }
    image->allocator = allocator;
    try {
        image->name.assign(name);
    } catch (const std::bad_alloc&) {
        image->name.clear();
    }
    return {image, true};
}

bool image_layer_init(Image_Layer* layer, std::string_view name, Image_Format format, uint32_t width, uint32_t height,
                      std::span<uint8_t> data, Image_Data_Mode mode, base::Allocator* allocator) {
    // The caller may pass the layer's own name: keep a copy before releasing it.
    std::string name_copy(name);
    image_layer_fini(layer);
    layer->name = std::move(name_copy);
    layer->format = format;
    layer->dimensions[0] = width;
    layer->dimensions[1] = height;
    layer->allocator = allocator;
    const uint64_t size = image_layer_size(format, width, height);
    switch (mode) {
    case Image_Data_Mode::TAKE:
    case Image_Data_Mode::BORROW:
        if (data.size() != size) {
            image_layer_fini(layer);
            return false;
        }
        layer->data = data;
        layer->owns_data = mode == Image_Data_Mode::TAKE;
        break;
    case Image_Data_Mode::COPY:
        if (!data.empty() && data.size() != size) {
            image_layer_fini(layer);
            return false;
        }
        if (size > 0) {
            std::span<uint8_t> copy = allocate_pixels(size, allocator);
            if (copy.empty()) {
                image_layer_fini(layer);
                return false;
            }
            if (data.empty())
                std::memset(copy.data(), 0, size);
            else
                std::memcpy(copy.data(), data.data(), size);
            layer->data = copy;
        }
        layer->owns_data = true;
        break;
    default:
        image_layer_fini(layer);
        return false;
    }
    return true;
}

void image_layer_fini(Image_Layer* layer) {
    if (!layer) return;
    if (layer->owns_data && layer->allocator) free_pixels(layer->data, layer->allocator);
    layer_clear(layer);
}

Layer_Result image_add_layer(Image* image, std::string_view name, Image_Format format, uint32_t width, uint32_t height,
                             std::span<uint8_t> data, Image_Data_Mode mode, base::Allocator* allocator) {
    if (!image || name.empty()) return {};
    for (const Image_Layer* l : image->layers)
        if (l->name == name) return {};
    Image_Layer* layer = new_layer(allocator);
    if (!layer) return {};
    if (!image_layer_init(layer, name, format, width, height, data, mode, allocator)) {
        delete_layer(layer, allocator);
        return {};
    }
    try {
        if (image->layers.size() == image->layers.capacity()) image->layers.reserve(2 * image->layers.capacity() + 8);
        image->layers.push_back(layer);
    } catch (const std::bad_alloc&) {
        // The caller keeps a TAKE buffer it could not hand over.
        layer->owns_data = false;
        image_layer_fini(layer);
        delete_layer(layer, allocator);
        return {};
    }
    return {layer, true};
}

void image_fini(Image* image) {
    if (!image) return;
    base::Allocator* allocator = image->allocator ? image->allocator : base::context_allocator();
    for (Image_Layer* layer : image->layers) {
        base::Allocator* la = layer->allocator ? layer->allocator : allocator;
        image_layer_fini(layer);
        delete_layer(layer, la);
    }
    std::vector<Image_Layer*>().swap(image->layers);
    image->name.clear();
    image->name.shrink_to_fit();
}

void image_free(Image* image) {
    if (!image) return;
    base::Allocator* allocator = image->allocator ? image->allocator : base::context_allocator();
    image_fini(image);
    std::pmr::polymorphic_allocator<Image> a(allocator);
    a.delete_object(image);
}

bool image_layer_add_metadata(Image_Layer* layer, std::string_view key, std::string_view value) {
    if (layer->metadata.find(key) != layer->metadata.end()) return false;
    try {
        return layer->metadata.emplace(std::string(key), std::string(value)).second;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void* image_clone(Context*, void* data, uint64_t flags) {
    const auto* source = static_cast<const Image*>(data);
    if (!source) return nullptr;
    base::Allocator* allocator = base::context_allocator();
    Image_Result made = image_new(source->name, allocator);
    if (!made.ok) return nullptr;
    const Image_Data_Mode mode = (flags & 1) ? Image_Data_Mode::BORROW : Image_Data_Mode::COPY;
    for (const Image_Layer* l : source->layers) {
        Layer_Result added = image_add_layer(made.image, l->name, l->format, l->dimensions[0], l->dimensions[1],
                                             l->data, mode, allocator);
        if (!added.ok) {
            image_free(made.image);
            return nullptr;
        }
        for (const auto& [k, v] : l->metadata) {
            if (!image_layer_add_metadata(added.layer, k, v)) {
                image_free(made.image);
                return nullptr;
            }
        }
    }
    return made.image;
}

void image_free_asset(Context*, void* image) { image_free(static_cast<Image*>(image)); }

// ---- conversions ---------------------------------------------------------------

namespace {

Image_Format map_to_unorm8(Image_Format f) {
    switch (f) {
    case Image_Format::R_F16: case Image_Format::R_F32: return Image_Format::R_UNORM8;
    case Image_Format::RG_F16: case Image_Format::RG_F32: return Image_Format::RG_UNORM8;
    case Image_Format::RGB_F16: case Image_Format::RGB_F32: return Image_Format::RGB_UNORM8;
    default: return Image_Format::RGBA_UNORM8;
    }
}

Image_Format map_half_to_single(Image_Format f) {
    switch (f) {
    case Image_Format::R_F16: return Image_Format::R_F32;
    case Image_Format::RG_F16: return Image_Format::RG_F32;
    case Image_Format::RGB_F16: return Image_Format::RGB_F32;
    default: return Image_Format::RGBA_F32;
    }
}

Image_Format map_single_to_half(Image_Format f) {
    switch (f) {
    case Image_Format::R_F32: return Image_Format::R_F16;
    case Image_Format::RG_F32: return Image_Format::RG_F16;
    case Image_Format::RGB_F32: return Image_Format::RGB_F16;
    case Image_Format::RGBA_F32: return Image_Format::RGBA_F16;
    default: return f;
    }
}

bool map_widen(Image_Format f, Image_Format* out) {
    switch (f) {
    case Image_Format::SRGB: *out = Image_Format::SRGBA; return true;
    case Image_Format::RGB_UNORM8: *out = Image_Format::RGBA_UNORM8; return true;
    case Image_Format::RGB_UNORM16: *out = Image_Format::RGBA_UNORM16; return true;
    case Image_Format::RGB_F16: *out = Image_Format::RGBA_F16; return true;
    case Image_Format::RGB_F32: *out = Image_Format::RGBA_F32; return true;
    case Image_Format::RGB_U8: *out = Image_Format::RGBA_U8; return true;
    case Image_Format::RGB_U16: *out = Image_Format::RGBA_U16; return true;
    case Image_Format::RGB_U32: *out = Image_Format::RGBA_U32; return true;
    default: return false;
    }
}

float round_half(float v) { return base::half_to_float(base::half_from_float(v)); }

uint8_t unorm8_from_f32(float v) {
    const float p = std::pow(v, 0.41666666f);
    const float m = std::isnan(p) ? 1.0f : std::min(p, 1.0f);
    return static_cast<uint8_t>(static_cast<int>(m * 255.0f));
}

uint8_t unorm8_from_f16(uint16_t h) {
    const float v = base::half_to_float(h);
    const float p = round_half(std::pow(v, 0.416748046875f));
    const float m = round_half(std::isnan(p) ? 1.0f : std::min(p, 1.0f));
    const float product = round_half(m * 255.0f);
    return static_cast<uint8_t>(static_cast<int>(product));
}

// Rebuilds a layer around a new buffer; the buffer goes back when that fails.
bool rebuild(Image_Layer* layer, Image_Format format, uint32_t w, uint32_t h, std::span<uint8_t> buffer,
             base::Allocator* allocator) {
    const std::string name = layer->name;
    if (!image_layer_init(layer, name, format, w, h, buffer, Image_Data_Mode::TAKE, allocator)) {
        free_pixels(buffer, allocator);
        return false;
    }
    return true;
}

}  // namespace

bool image_layer_to_unorm8(Image_Layer* layer, base::Allocator* allocator) {
    const Image_Format_Info& info = image_format_info(layer->format);
    if (info.channel_type == CT::UNORM8) return true;
    if (info.channel_type != CT::F16 && info.channel_type != CT::F32) return false;
    const uint64_t values = static_cast<uint64_t>(layer->dimensions[0]) * layer->dimensions[1] * info.channels;
    std::span<uint8_t> out = allocate_pixels(values, allocator);
    if (values > 0 && out.empty()) return false;
    if (info.channel_type == CT::F32) {
        for (uint64_t i = 0; i < values; ++i) {
            float v;
            std::memcpy(&v, layer->data.data() + 4 * i, 4);
            out[i] = unorm8_from_f32(v);
        }
    } else {
        for (uint64_t i = 0; i < values; ++i) {
            uint16_t h;
            std::memcpy(&h, layer->data.data() + 2 * i, 2);
            out[i] = unorm8_from_f16(h);
        }
    }
    return rebuild(layer, map_to_unorm8(layer->format), layer->dimensions[0], layer->dimensions[1], out, allocator);
}

bool image_layer_half_to_single(Image_Layer* layer, base::Allocator* allocator) {
    const Image_Format_Info& info = image_format_info(layer->format);
    if (info.channel_type != CT::F16) return false;
    const uint64_t values = static_cast<uint64_t>(layer->dimensions[0]) * layer->dimensions[1] * info.channels;
    std::span<uint8_t> out = allocate_pixels(values * 4, allocator);
    if (values > 0 && out.empty()) return false;
    for (uint64_t i = 0; i < values; ++i) {
        uint16_t h;
        std::memcpy(&h, layer->data.data() + 2 * i, 2);
        const float f = base::half_to_float(h);
        std::memcpy(out.data() + 4 * i, &f, 4);
    }
    return rebuild(layer, map_half_to_single(layer->format), layer->dimensions[0], layer->dimensions[1], out,
                   allocator);
}

bool image_layer_to_gpu(Image* image, base::Allocator* allocator) {
    for (Image_Layer* layer : image->layers) {
        if (image_format_info(layer->format).channels != 3) continue;
        Image_Format target;
        if (!map_widen(layer->format, &target)) continue;
        const uint64_t pixels = static_cast<uint64_t>(layer->dimensions[0]) * layer->dimensions[1];
        const uint64_t src_bpp = bytes_per_pixel(layer->format);
        const uint64_t dst_bpp = bytes_per_pixel(target);
        std::span<uint8_t> out = allocate_pixels(pixels * dst_bpp, allocator);
        if (pixels > 0 && out.empty()) return false;
        if (!out.empty()) std::memset(out.data(), 0, out.size());
        const uint64_t channel_bytes = dst_bpp / 4;
        uint8_t alpha[4] = {0, 0, 0, 0};
        switch (image_format_info(target).channel_type) {
        case CT::UNORM8: alpha[0] = 0xFF; break;
        case CT::UNORM16: alpha[0] = alpha[1] = 0xFF; break;
        case CT::F16: alpha[0] = 0x00; alpha[1] = 0x3C; break;
        case CT::F32: { const float one = 1.0f; std::memcpy(alpha, &one, 4); break; }
        default: break;
        }
        for (uint64_t p = 0; p < pixels; ++p) {
            std::memcpy(out.data() + p * dst_bpp, layer->data.data() + p * src_bpp, src_bpp);
            std::memcpy(out.data() + p * dst_bpp + 3 * channel_bytes, alpha, channel_bytes);
        }
        if (!rebuild(layer, target, layer->dimensions[0], layer->dimensions[1], out, allocator)) return false;
    }
    return true;
}

// ---- octahedral transform -----------------------------------------------------

namespace {

constexpr uint32_t TRANSFORM_LIMIT = 2048;
constexpr uint32_t TRANSFORM_TILE = 256;

struct Transform_Sample {
    uint32_t source_width = 0, source_height = 0;
    float x = 0, y = 0;
    uint32_t output_index = 0;
    uint32_t channels = 0;
    int wrap_u = 1, wrap_v = 0;
};

using Sample_Procedure = void (*)(const Transform_Sample& s, std::span<const uint8_t> source, std::span<uint8_t> out);

struct Transform_Group {
    kts::Event event;
    int64_t count = 0;   // unfinished tiles, under event.mutex
};

struct Transform_Job {
    uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::span<const uint8_t> source;
    std::span<uint8_t> output;
    uint32_t source_width = 0, source_height = 0, output_width = 0, output_height = 0;
    Sample_Procedure sample = nullptr;
    uint32_t channels = 0;
    uint8_t mode = 3;
    int wrap_u = 1, wrap_v = 0;
    Transform_Group* group = nullptr;
};

struct Bilinear {
    uint64_t i00, i10, i01, i11;   // texel indices
    float w00, w10, w01, w11;
};

Bilinear bilinear(const Transform_Sample& s) {
    // A position that is not a number, or one far outside the source (a
    // degenerate map's projection), samples inside it: converting either to
    // an index as it is would be undefined.
    const auto inside = [](float v, uint32_t side) {
        return std::isfinite(v) ? std::clamp(v, -1.0f, float(side) + 1.0f) : 0.5f;
    };
    const float fx0 = inside(s.x, s.source_width) - 0.5f, fy0 = inside(s.y, s.source_height) - 0.5f;
    int64_t x0 = static_cast<int64_t>(std::floor(fx0)), y0 = static_cast<int64_t>(std::floor(fy0));
    int64_t x1 = x0 + 1, y1 = y0 + 1;
    const float wx = fx0 - std::floor(fx0), wy = fy0 - std::floor(fy0);
    const int64_t sw = s.source_width, sh = s.source_height;
    if (s.wrap_u == 1) {
        if (x0 < 0) x0 = sw - 1;
        if (x1 >= sw) x1 = 0;
    } else {
        x0 = std::clamp<int64_t>(x0, 0, sw - 1);
        x1 = std::clamp<int64_t>(x1, 0, sw - 1);
    }
    if (s.wrap_v == 1) {
        if (y0 < 0) y0 = sh - 1;
        if (y1 >= sh) y1 = 0;
    } else {
        if (y0 < 0) y0 = 0;
        if (y1 >= sh) y1 = sh - 1;
    }
    // Positions far outside the map (never produced by the projection) stay
    // inside the source all the same.
    x0 = std::clamp<int64_t>(x0, 0, sw - 1);
    x1 = std::clamp<int64_t>(x1, 0, sw - 1);
    y0 = std::clamp<int64_t>(y0, 0, sh - 1);
    y1 = std::clamp<int64_t>(y1, 0, sh - 1);
    return {static_cast<uint64_t>(x0 + y0 * sw), static_cast<uint64_t>(x1 + y0 * sw),
            static_cast<uint64_t>(x0 + y1 * sw), static_cast<uint64_t>(x1 + y1 * sw),
            (1 - wx) * (1 - wy), wx * (1 - wy), (1 - wx) * wy, wx * wy};
}

template <typename T>
float texel(std::span<const uint8_t> source, uint64_t index, uint32_t channels, uint32_t c) {
    T v;
    std::memcpy(&v, source.data() + (index * channels + c) * sizeof(T), sizeof(T));
    return static_cast<float>(v);
}

float texel_half(std::span<const uint8_t> source, uint64_t index, uint32_t channels, uint32_t c) {
    uint16_t v;
    std::memcpy(&v, source.data() + (index * channels + c) * 2, 2);
    return base::half_to_float(v);
}

template <typename Read>
float filtered(const Bilinear& b, Read read, uint32_t c) {
    return read(b.i00, c) * b.w00 + read(b.i10, c) * b.w10 + read(b.i01, c) * b.w01 + read(b.i11, c) * b.w11;
}

template <typename T>
void sample_integer(const Transform_Sample& s, std::span<const uint8_t> source, std::span<uint8_t> out) {
    const Bilinear b = bilinear(s);
    for (uint32_t c = 0; c < s.channels; ++c) {
        const float v = filtered(b, [&](uint64_t i, uint32_t ch) { return texel<T>(source, i, s.channels, ch); }, c);
        const T stored = static_cast<T>(v);
        std::memcpy(out.data() + (static_cast<uint64_t>(s.output_index) * s.channels + c) * sizeof(T), &stored,
                    sizeof(T));
    }
}

void sample_f16(const Transform_Sample& s, std::span<const uint8_t> source, std::span<uint8_t> out) {
    const Bilinear b = bilinear(s);
    for (uint32_t c = 0; c < s.channels; ++c) {
        const float v = filtered(b, [&](uint64_t i, uint32_t ch) { return texel_half(source, i, s.channels, ch); }, c);
        const uint16_t h = base::half_from_float(v);
        std::memcpy(out.data() + (static_cast<uint64_t>(s.output_index) * s.channels + c) * 2, &h, 2);
    }
}

void sample_f32(const Transform_Sample& s, std::span<const uint8_t> source, std::span<uint8_t> out) {
    const Bilinear b = bilinear(s);
    for (uint32_t c = 0; c < s.channels; ++c) {
        const float v = filtered(b, [&](uint64_t i, uint32_t ch) { return texel<float>(source, i, s.channels, ch); }, c);
        const uint16_t h = base::half_from_float(transform_compress_f32(v));
        std::memcpy(out.data() + (static_cast<uint64_t>(s.output_index) * s.channels + c) * 2, &h, 2);
    }
}

void transform_tile(void* data, int64_t) {
    auto* job = static_cast<Transform_Job*>(data);
    Transform_Sample s;
    s.source_width = job->source_width;
    s.source_height = job->source_height;
    s.channels = job->channels;
    s.wrap_u = job->wrap_u;
    s.wrap_v = job->wrap_v;
    for (uint32_t y = job->y0; y < job->y1; ++y) {
        for (uint32_t x = job->x0; x < job->x1; ++x) {
            const Octahedral_Position p = octahedral_source_position(x, y, job->output_width, job->output_height,
                                                                     job->source_width, job->source_height);
            s.x = p.x;
            s.y = p.y;
            s.output_index = y * job->output_width + x;
            job->sample(s, job->source, job->output);
        }
    }
    Transform_Group* group = job->group;
    group->event.mutex.lock();
    group->count -= 1;
    group->event.cond.signal();
    group->event.mutex.unlock();
}

float fract(float v) { return v - std::floor(v); }
float sign(float v) { return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f); }

}  // namespace

float transform_compress_f32(float v) {
    if (v <= 10000.0f) return v;
    if (v >= 654400.0f) return 65440.0f;
    return v * (v * (-1.3350929e-7f) + 0.1747371f) + 8265.98f;
}

Octahedral_Position octahedral_source_position(uint32_t x, uint32_t y, uint32_t out_w, uint32_t out_h, uint32_t src_w,
                                               uint32_t src_h) {
    const float W = static_cast<float>(out_w), H = static_cast<float>(out_h);
    const float Sw = static_cast<float>(src_w), Sh = static_cast<float>(src_h);
    float p = (static_cast<float>(x) / W * Sw + 0.5f) / Sw;
    float q = (static_cast<float>(y) / H * Sh + 0.5f) / Sh;
    q = 1.0f - q;
    float s = p * W / (W - 2.0f) - 1.0f / W;
    float t = q * H / (H - 2.0f) - 1.0f / H;
    if (std::floor(std::fabs(s - 0.5f) + 0.5f) != std::floor(std::fabs(t - 0.5f) + 0.5f)) {
        s = 1.0f - s;
        t = 1.0f - t;
    }
    float ex = 2.0f * (fract(s) - 0.5f), ey = 2.0f * (fract(t) - 0.5f);
    const float ez = 1.0f - std::fabs(ex) - std::fabs(ey);
    if (ez < 0) {
        const float ox = ex, oy = ey;
        ex = (1.0f - std::fabs(oy)) * sign(ox);
        ey = (1.0f - std::fabs(ox)) * sign(oy);
    }
    const float len = std::sqrt(ex * ex + ey * ey + ez * ez);
    const float dx = ex / len, dy = ey / len, dz = ez / len;
    constexpr float PI = 3.1415927f;
    const float u = (static_cast<float>(std::atan2(static_cast<double>(dy), static_cast<double>(-dx))) + PI) / (2 * PI);
    const float v = 1.0f - (static_cast<float>(std::asin(static_cast<double>(dz))) + PI / 2) / PI;
    return {u * Sw, v * Sh};
}

bool image_layer_transform(Image* image, kts::Context* pool, base::Allocator* allocator) {
    for (Image_Layer* layer : image->layers) {
        const uint32_t sw = layer->dimensions[0], sh = layer->dimensions[1];
        if (sw <= TRANSFORM_LIMIT && sh <= TRANSFORM_LIMIT) continue;
        // A layer with no rows or no columns, or fewer pixels than its size
        // says, has nothing to sample.
        if (sw == 0 || sh == 0 || layer->data.size() < image_layer_size(layer->format, sw, sh)) return false;
        const uint32_t W = std::max(sw / 2, TRANSFORM_LIMIT), H = std::max(sh / 2, TRANSFORM_LIMIT);
        const Image_Format_Info& info = image_format_info(layer->format);
        const Image_Format out_format =
            info.channel_type == CT::F32 ? map_single_to_half(layer->format) : layer->format;
        std::span<uint8_t> out = allocate_pixels(image_layer_size(out_format, W, H), allocator);
        if (out.empty()) return false;
        Sample_Procedure sample = nullptr;
        switch (info.channel_type) {
        case CT::UNORM8: case CT::U8: sample = sample_integer<uint8_t>; break;
        case CT::UNORM16: case CT::U16: sample = sample_integer<uint16_t>; break;
        case CT::F16: sample = sample_f16; break;
        case CT::F32: sample = sample_f32; break;
        case CT::U32: sample = sample_integer<uint32_t>; break;
        }
        Transform_Group group;
        group.event.ctx = pool;
        std::vector<Transform_Job> jobs;
        const uint32_t tiles_x = (W + TRANSFORM_TILE - 1) / TRANSFORM_TILE, tiles_y = (H + TRANSFORM_TILE - 1) / TRANSFORM_TILE;
        try {
            jobs.reserve(static_cast<size_t>(tiles_x) * tiles_y);
        } catch (const std::bad_alloc&) {
            free_pixels(out, allocator);
            return false;
        }
        for (uint32_t j = 0; j < tiles_y; ++j) {
            for (uint32_t i = 0; i < tiles_x; ++i) {
                Transform_Job job;
                job.x0 = i * TRANSFORM_TILE;
                job.y0 = j * TRANSFORM_TILE;
                job.x1 = std::min(job.x0 + TRANSFORM_TILE, W);
                job.y1 = std::min(job.y0 + TRANSFORM_TILE, H);
                job.source = layer->data;
                job.output = out;
                job.source_width = sw;
                job.source_height = sh;
                job.output_width = W;
                job.output_height = H;
                job.sample = sample;
                job.channels = static_cast<uint32_t>(info.channels);
                job.group = &group;
                jobs.push_back(job);
            }
        }
        group.count = static_cast<int64_t>(jobs.size());
        if (pool) {
            for (Transform_Job& job : jobs) kts::queue(*pool, transform_tile, &job);
            group.event.mutex.lock();
            while (group.count > 0) kts::event_wait(group.event);
            group.event.mutex.unlock();
        } else {
            for (Transform_Job& job : jobs) transform_tile(&job, 0);
        }
        if (!rebuild(layer, out_format, W, H, out, allocator)) return false;
        image_layer_add_metadata(layer, "TRANSFER", "HDRI_F32_TO_F16");
        image_layer_add_metadata(layer, "PROJECTION", "OCTAHEDRAL");
    }
    return true;
}

bool image_apply_read_flags(Context* ctx, Image* image, uint64_t flags) {
    if ((flags & Read_Flag::TO_GPU) && !image_layer_to_gpu(image)) return false;
    if ((flags & Read_Flag::TRANSFORM) && !image_layer_transform(image, ctx ? ctx->kts_ctx : nullptr)) return false;
    return true;
}

}  // namespace kam
