#pragma once
// Backplates: a picture (one image, or an image sequence following the
// project time) composited under the rendered image. Frames are found through
// the virtual file system and read and decoded on the asset context's
// workers; the render never blocks on a read beyond its time limit.
#include <chrono>
#include <cstdint>
#include <memory_resource>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/textures.h"

namespace kio { struct Context; }
namespace kam {
struct Context;
struct Resource;
struct Image_Layer;
enum class Image_Format : uint16_t;
}  // namespace kam

namespace cindrova_simulator {

struct Context;

// The read of the backplate image now under way; at most one at a time.
struct Backplate_Read {
    kam::Resource* request = nullptr;
    std::string name;
    std::chrono::steady_clock::time_point started;
    // A read that has not finished after this long is given up (and tried
    // again on a later call).
    int64_t time_limit_ms = 10000;
    // Why the last name could not be read ("cannot read "file": reason"),
    // for an export that needs the image. Cleared by a name that reads.
    std::string error;
};

// The texture format a layer of `format` is uploaded as; Invalid for the
// formats that must be converted first (sRGB without alpha, three channels,
// 16-bit normalised and integer formats).
Internal_Texture_Format backplate_texture_format(kam::Image_Format format);

// A decoded layer's pixels as a backplate can upload them: the layer itself
// when its format has a texture format, otherwise a four-channel float copy
// in `converted` (unsigned normalised and integer channels scaled to 0..1, a
// missing alpha set to 1). False for a layer without pixels or of an unknown
// format.
struct Backplate_Pixels {
    Internal_Texture_Format internal = Internal_Texture_Format::Invalid;
    uint32_t width = 0;
    uint32_t height = 0;
    const void* pixels = nullptr;
};
bool backplate_pixels(const kam::Image_Layer& layer, std::vector<float>& converted, Backplate_Pixels* out);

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

// Puts pixels into Backplate_Texture, remaking the texture when its size or
// format differs.
void backplate_upload(Context& ctx, const Backplate_Pixels& pixels);

// Composites Backplate_Texture under slot 0 of `target` once the current
// frame is loaded. A frame whose name changed since the last load is read
// in the background; the call waits for it at most `wait_ms` (0: not at all)
// and draws nothing until it has arrived. Answers whether the backplate was
// drawn.
bool backplate_render(Context& ctx, Texture_Swap_Chain& target, int64_t wait_ms = 0);

// Gives up the read under way, if any (at shutdown).
void backplate_cancel_read(Context& ctx);

}  // namespace cindrova_simulator
