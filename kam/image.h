#pragma once
// Layered images: a name and an ordered list of named layers, each with its
// own pixel format, size, pixel bytes and a small metadata map; and the
// in-place conversions of a layer's pixels.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/allocator.h"
#include "base/reflect.h"

namespace kts {
struct Context;
}

namespace kam {

struct Context;

enum class Image_Channel_Type : uint8_t { UNORM8 = 0, UNORM16 = 1, F16 = 2, F32 = 3, U8 = 4, U16 = 5, U32 = 6 };

enum class Image_Format : uint16_t {
    SRGB = 0, SRGBA = 1,
    R_UNORM8 = 2, RG_UNORM8 = 3, RGB_UNORM8 = 4, RGBA_UNORM8 = 5,
    R_UNORM16 = 6, RG_UNORM16 = 7, RGB_UNORM16 = 8, RGBA_UNORM16 = 9,
    R_F16 = 10, RG_F16 = 11, RGB_F16 = 12, RGBA_F16 = 13,
    R_F32 = 14, RG_F32 = 15, RGB_F32 = 16, RGBA_F32 = 17,
    R_U8 = 18, RG_U8 = 19, RGB_U8 = 20, RGBA_U8 = 21,
    R_U16 = 22, RG_U16 = 23, RGB_U16 = 24, RGBA_U16 = 25,
    R_U32 = 26, RG_U32 = 27, RGB_U32 = 28, RGBA_U32 = 29,
};
constexpr int IMAGE_FORMAT_COUNT = 30;
BASE_REFLECT_DECLARE(Image_Format);   // its value names ("SRGB", "RGBA_F16", ...) are stored in files

struct Image_Format_Info {
    int channels = 0;
    int bits_per_pixel = 0;
    Image_Channel_Type channel_type = Image_Channel_Type::UNORM8;
};

// The row of a format; formats outside the table answer a row of zeros.
const Image_Format_Info& image_format_info(Image_Format format);
bool image_format_valid(uint16_t value);
// (width × height × bits per pixel + 7) / 8.
uint64_t image_layer_size(Image_Format format, uint32_t width, uint32_t height);

enum class Image_Data_Mode : uint8_t { COPY = 0, BORROW = 1, TAKE = 2 };

// Looks metadata up by any string view, without making a key first.
struct Metadata_Key_Hash {
    using is_transparent = void;
    size_t operator()(std::string_view key) const { return std::hash<std::string_view>{}(key); }
};
using Image_Metadata = std::unordered_map<std::string, std::string, Metadata_Key_Hash, std::equal_to<>>;

struct Image_Layer {
    std::string name;
    Image_Format format = Image_Format::SRGB;
    uint32_t dimensions[2] = {0, 0};
    std::span<uint8_t> data;
    bool owns_data = false;
    Image_Metadata metadata;
    base::Allocator* allocator = nullptr;   // frees owned data
};

struct Image {
    std::string name;
    std::vector<Image_Layer*> layers;
    base::Allocator* allocator = nullptr;   // of the record and its layers
};

struct Image_Result {
    Image* image = nullptr;
    bool ok = false;
};
struct Layer_Result {
    Image_Layer* layer = nullptr;
    bool ok = false;
};

// Pixel bytes from an allocator, released with free_pixels through the same
// one. TAKE mode layers own buffers made this way.
std::span<uint8_t> allocate_pixels(uint64_t size, base::Allocator* allocator = base::context_allocator());
void free_pixels(std::span<uint8_t> data, base::Allocator* allocator = base::context_allocator());

Image_Result image_new(std::string_view name, base::Allocator* allocator = base::context_allocator());
Layer_Result image_add_layer(Image* image, std::string_view name, Image_Format format, uint32_t width,
                             uint32_t height, std::span<uint8_t> data, Image_Data_Mode mode,
                             base::Allocator* allocator = base::context_allocator());
bool image_layer_init(Image_Layer* layer, std::string_view name, Image_Format format, uint32_t width, uint32_t height,
                      std::span<uint8_t> data, Image_Data_Mode mode,
                      base::Allocator* allocator = base::context_allocator());
void image_layer_fini(Image_Layer* layer);
void image_fini(Image* image);
void image_free(Image* image);
bool image_layer_add_metadata(Image_Layer* layer, std::string_view key, std::string_view value);

// The clone and free procedures of every image writer row (and free of the
// image reader rows).
void* image_clone(Context* ctx, void* image, uint64_t flags);
void image_free_asset(Context* ctx, void* image);

// ---- conversions -------------------------------------------------------------

bool image_layer_to_unorm8(Image_Layer* layer, base::Allocator* allocator = base::context_allocator());
bool image_layer_half_to_single(Image_Layer* layer, base::Allocator* allocator = base::context_allocator());
bool image_layer_to_gpu(Image* image, base::Allocator* allocator = base::context_allocator());
bool image_layer_transform(Image* image, kts::Context* pool, base::Allocator* allocator = base::context_allocator());

// The read-flag conversions the image readers share: flag 2 widens, then
// flag 16 transforms large layers.
struct Read_Flag {
    static constexpr uint64_t TO_GPU = 2;
    static constexpr uint64_t TRANSFORM = 16;
};
bool image_apply_read_flags(Context* ctx, Image* image, uint64_t flags);

// One source position of an output pixel of the octahedral map.
struct Octahedral_Position {
    float x = 0, y = 0;
};
Octahedral_Position octahedral_source_position(uint32_t x, uint32_t y, uint32_t out_w, uint32_t out_h, uint32_t src_w,
                                               uint32_t src_h);
// The range compression of F32 sources before they are stored as half.
float transform_compress_f32(float v);

}  // namespace kam
