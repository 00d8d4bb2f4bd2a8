#pragma once
// Backplates: a picture (one image, or an image sequence following the
// project time) composited under the rendered image. The file system and
// the image decoder are reached through Backplate_Services, which the
// application installs (virtual-file-system probes and asset reads).
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>

#include "cindrova2/simulator/textures.h"

namespace kio { struct Context; }
namespace kam { struct Context; }

namespace cindrova_simulator {

struct Context;

// The pixel format of a decoded image layer, by the asset package's names
// and values; every integer format (from value 18 on) is `Integer`.
enum class Backplate_Pixel_Format : uint8_t {
    SRGB = 0, SRGBA = 1, R_UNORM8 = 2, RG_UNORM8 = 3, RGB_UNORM8 = 4, RGBA_UNORM8 = 5,
    R_UNORM16 = 6, RG_UNORM16 = 7, RGB_UNORM16 = 8, RGBA_UNORM16 = 9,
    R_F16 = 10, RG_F16 = 11, RGB_F16 = 12, RGBA_F16 = 13, R_F32 = 14, RG_F32 = 15, RGB_F32 = 16, RGBA_F32 = 17,
    Integer = 18,
};
// The texture format a layer is uploaded as; Invalid for the formats a
// backplate cannot show (sRGB without alpha, three channels, 16-bit
// normalised and integer formats).
Internal_Texture_Format backplate_texture_format(Backplate_Pixel_Format format);

// The first layer of a decoded image; rows top first, tightly packed.
struct Backplate_Image {
    Backplate_Pixel_Format format = Backplate_Pixel_Format::RGBA_UNORM8;
    uint32_t width = 0;
    uint32_t height = 0;
    const void* pixels = nullptr;   // may be none (a layer without pixel data)
};

enum class Backplate_Read_Status : uint8_t {
    No_Request,   // the read could not be started
    Failed,       // the read ended in another status than completed
    No_Asset,     // completed without an asset
    Completed,    // `image` holds the first layer
};

struct Backplate_Services {
    void* user = nullptr;
    // True when a mount takes `path` and its query of it succeeds.
    bool (*file_exists)(void* user, kio::Context* kio_ctx, std::string_view path) = nullptr;
    // Reads and decodes `path`, waiting for the result without a time limit.
    // `request` receives the handle to release (possibly none, on any status);
    // the image stays valid until it is released.
    Backplate_Read_Status (*read)(void* user, kam::Context* kam_ctx, std::string_view path, Backplate_Image* image,
                                  void** request) = nullptr;
    // Releases a request handle; safe on none.
    void (*release)(void* user, void* request) = nullptr;
};
// Installs the services (process-wide); without them no file exists and no
// read starts.
void set_backplate_services(const Backplate_Services& services);
const Backplate_Services& backplate_services();

// Frame `frame` of the sequence whose first frame is `path`: the decimal
// number ending the stem plus `frame`, zero-padded to at least its digit
// count. A path without a number is returned as it is; without a '.' the
// result is empty.
std::pmr::string image_sequence_frame_name(std::string_view path, int64_t frame,
                                           std::pmr::memory_resource* allocator = std::pmr::get_default_resource());
// The number of consecutive existing frames from the first; 1 without probing
// for a path containing "://"; 0 when the first frame does not exist.
int64_t image_sequence_frame_count(kio::Context* kio_ctx, std::string_view path);

// The `scale` uniform that maps the target onto the camera frame.
void backplate_scale(float cam_aspect, float viewport_aspect, float scale[2]);

// Puts a decoded layer into Backplate_Texture, remaking the texture when its
// size or format differs. False (texture unchanged) for a layer without
// pixels or of a format a backplate cannot show.
bool backplate_upload_image(Context& ctx, const Backplate_Image& image);

// Loads the current frame when its name changed since the last load and
// composites Backplate_Texture under slot 0 of `target`.
void backplate_render(Context& ctx, Texture_Swap_Chain& target);

}  // namespace cindrova_simulator
