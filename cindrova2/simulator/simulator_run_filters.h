#pragma once
// Stylisation filters: the pass that turns the finished, tone-mapped image
// into a stylised one (edge overlay, chromatic aberration, Kuwahara and the
// flow-field stroke styles), chosen by the scene's rendering style.
#include <cstdint>
#include <vector>

#include "cindrova2/simulator/textures.h"

namespace cindrova_simulator {

struct Context;

// Stylises the image in slot 1 of `image` in place, using the three 2-D
// textures of `work` (at least the render size) as scratch. Realistic and
// Pixelized leave the image untouched; Realistic returns before anything is
// bound.
void do_raymarch_postprocess_extra(Context& ctx, Texture_Swap_Chain& image, Texture_Swap_Chain& work);

// The side of the sector-mask texture and the number of its masks.
inline constexpr int SECTOR_MASK_SIZE = 32;
inline constexpr int SECTOR_MASK_COUNT = 4;

// The four sector masks, interleaved per pixel as RGBA (row y, column x at
// texel y × 32 + x): sector k is 1 for the directions within ±1/16 turn of
// its own and a radius below 16, else 0.
std::vector<float> sector_masks();
// Builds the sector masks into K0_Texture slot 0 and remembers that they exist.
void k0k1k2k3(Context& ctx);
// The blur of the sector masks for a sharpness: (1 − sharpness) × 7.75.
float sector_mask_sigma(float sharpness);

// The process-wide state of the sector masks (built flag, last blurred
// sharpness). Forgetting it makes the next flow style rebuild both; a new
// simulator context whose K0_Texture is fresh needs that.
struct Sector_Mask_State {
    bool built = false;
    float last_sharpness = -1.0f;
};
Sector_Mask_State sector_mask_state();
void forget_sector_masks();

}  // namespace cindrova_simulator
