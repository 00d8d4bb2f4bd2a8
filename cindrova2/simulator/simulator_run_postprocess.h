#pragma once
// The post-processing chain of a ray-marched image: the bloom pyramid,
// exposure, tonemapping and the bloom mix, the anti-aliasing of the shapes
// and the secondary (stylisation) pass.
#include <cstdint>

namespace cindrova_simulator {

struct Context;
struct Texture_Swap_Chain;

// The bloom levels: six textures, level L at the render size / 2^(L+1).
inline constexpr int BLOOM_LEVELS = 6;
// The levels of at most this many pixels (and every smaller one after them)
// are made in one dispatch of one work group instead of three a level.
inline constexpr uint64_t BLOOM_CHAIN_PIXELS = 2048;

// `chain_pixels` 0 dispatches every level apart (as a comparison). A level
// dispatched apart blurs along both axes in one dispatch; with
// `blurs_in_one_pass` off (as a comparison), or with every program general,
// in one each.
void do_bloom(Context& ctx, const Texture_Swap_Chain& source, int64_t source_slot,
              uint64_t chain_pixels = BLOOM_CHAIN_PIXELS, bool blurs_in_one_pass = true);
void do_raymarch_postprocess(Context& ctx, const Texture_Swap_Chain& source, int64_t source_slot,
                             const Texture_Swap_Chain& destination, const float image_size[2],
                             const float camera_pixel_offset[2], bool volume_and_particles);
void do_raymarch_sdf_postprocess(Context& ctx, const Texture_Swap_Chain& chain, int64_t read_slot,
                                 int64_t write_slot, bool enable_fxaa_export, bool force_fxaa_always);
void do_raymarch_postprocess_secondary(Context& ctx, const Texture_Swap_Chain& chain, bool reset_alpha);

}  // namespace cindrova_simulator
