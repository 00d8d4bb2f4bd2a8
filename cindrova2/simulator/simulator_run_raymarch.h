#pragma once
// The ray-march passes into a 2-D render target: the volume (in tiles of at
// most 256 x 256 pixels), the skybox with its sky palette, and the ground in
// a base pass and one pass per light.
#include <cstdint>

#include "cindrova2/simulator/program_type.h"

namespace cindrova_simulator {

struct Context;
struct Texture_Swap_Chain;

// The tile edge of the volume pass, in pixels.
inline constexpr uint32_t RAYMARCH_TILE = 256;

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
void do_raymarch_ground(Context& ctx, const Texture_Swap_Chain& target, int64_t target_read_slot,
                        int64_t target_write_slot, bool half_width, int32_t shadow_pass);

}  // namespace cindrova_simulator
