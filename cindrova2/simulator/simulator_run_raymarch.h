#pragma once
// The ray-march passes into a 2-D render target: the volume (in one
// dispatch, or in tiles for images beyond a full-HD frame), the skybox with
// its sky palette, and the ground in a base pass and one pass per light.
#include <cstdint>
#include <vector>

#include "cindrova2/simulator/program_type.h"

namespace cindrova_simulator {

struct Context;
struct Texture_Swap_Chain;

// The volume pass marches an image of at most this many pixels in one
// dispatch: the rasteriser runs a dispatch to its end before the next, so
// tiles of the image without smoke would wait on the ones with it. A larger
// image goes in tiles of RAYMARCH_TILE x RAYMARCH_TILE pixels, row by row.
inline constexpr uint64_t RAYMARCH_ONE_DISPATCH_PIXELS = 1920 * 1080;
inline constexpr uint32_t RAYMARCH_TILE = 1024;

// A rectangle of the volume pass's image and the dispatches over w x h.
struct Raymarch_Tile {
    uint32_t x, y, w, h;
};
// The columns a checkerboard frame's passes run over in an image `w` pixels
// wide: each row's every other pixel, from the first or the second by the row
// and the frame, so an odd width's last column takes one of them.
inline uint32_t checkerboard_columns(uint32_t w) { return (w + 1) >> 1; }
std::vector<Raymarch_Tile> raymarch_tiles(uint32_t w, uint32_t h);
// The stride by which the volume pass's rows of work groups of a dispatch
// of `rows` take their rows of the image (row k takes row k * stride modulo
// `rows`): prime to `rows`, near its golden section, so that every run of
// consecutive rows spreads over the whole dispatch; 1 below three rows.
uint32_t raymarch_group_stride(uint32_t rows);

// The pixels of an image of `image_size` (each pixel's ray through its point
// `camera_pixel_offset`) whose camera rays may cross the volume's box, with a
// margin of two pixels: the volume pass marches these, the others miss it.
// The whole image where the box's corners do not all lie in front of the
// camera.
Raymarch_Tile volume_box_pixels(const Context& ctx, const float image_size[2], const float camera_pixel_offset[2]);

void do_raymarch_volume(Context& ctx, Program_Type program, const float image_size[2],
                        const float camera_pixel_offset[2], const Texture_Swap_Chain& target,
                        int64_t target_read_slot, int64_t target_write_slot, uint8_t width_shift,
                        float composite_background, float invert_alpha, const float default_background[4],
                        float sdf_alpha, float show_volumetric, bool show_masking, float volumetric_mask_rgb,
                        float volumetric_mask_a, bool six_points, bool enable_rendering, bool lowres,
                        bool volume_and_particles);
void do_raymarch_skybox(Context& ctx, const Texture_Swap_Chain& target, int64_t target_slot, bool half_width);
// The sky palette of the scene's skybox (zero without one), written before a
// render's lighting so that every layer, with its background drawn or not,
// is lit by the same sky.
void do_sky_palette(Context& ctx);
// The image that a ground pass lays its result under: the `slot` of `chain`,
// read and written in place, as the particles' merge with the background
// lays the merged image over it (rgb over the ground by 1 - |alpha|, its
// alpha kept).
struct Ground_Under {
    const Texture_Swap_Chain* chain = nullptr;
    int64_t slot = 0;
};
// The rows of the viewport's image that the ground's passes, reading and
// writing each pixel in place, run over: those in which a camera ray can meet
// the ground's plane in front of the camera (every row without a ground
// style); the others keep their image.
struct Row_Span {
    uint32_t first = 0, last = 0;
    bool every_row(uint32_t h) const { return first == 0 && last == h; }
};
Row_Span ground_row_span(Context& ctx);
// With `under`, returns whether it laid the ground under that image (the
// single pass does; a ground of a pass a light only draws the target, and
// the caller merges it).
// With `below` (a texture of the image's size, the kept sky), what lies under
// the ground is read from there instead of the target's read slot: the rows
// of ground_row_span hold the image, those the passes leave out keep the
// target as it was (a row past the span may take the image).
bool do_raymarch_ground(Context& ctx, const Texture_Swap_Chain& target, int64_t target_read_slot,
                        int64_t target_write_slot, bool half_width, int32_t shadow_pass,
                        const Ground_Under* under = nullptr, uint32_t below = 0);

}  // namespace cindrova_simulator
