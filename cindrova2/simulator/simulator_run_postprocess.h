#pragma once
// The post-processing chain of a ray-marched image: the bloom pyramid,
// exposure, tonemapping and the bloom mix, the anti-aliasing of the shapes
// and the secondary (stylisation) pass.
#include <cstdint>
#include <optional>

namespace cindrova_simulator {

struct Context;
struct Texture_Swap_Chain;

// The bloom levels: six textures, level L at the render size / 2^(L+1).
inline constexpr int BLOOM_LEVELS = 6;
// The levels of at most this many pixels (and every smaller one after them)
// are made in one dispatch of one work group instead of three a level.
inline constexpr uint64_t BLOOM_CHAIN_PIXELS = 2048;

// `chain_pixels` 0 dispatches every level apart (as a comparison). A level
// dispatched apart is selected and blurred along each axis in a dispatch each.
void do_bloom(Context& ctx, const Texture_Swap_Chain& source, int64_t source_slot,
              uint64_t chain_pixels = BLOOM_CHAIN_PIXELS);
// With `secondary_reset_alpha`, the pass also runs the secondary pass's steps
// (do_raymarch_postprocess_secondary with that reset_alpha) on its result,
// where postprocess_takes_secondary allows it and the caller runs no
// anti-aliasing after it; it writes the destination's `destination_slot`.
void do_raymarch_postprocess(Context& ctx, const Texture_Swap_Chain& source, int64_t source_slot,
                             const Texture_Swap_Chain& destination, const float image_size[2],
                             const float camera_pixel_offset[2], bool volume_and_particles,
                             std::optional<bool> secondary_reset_alpha = std::nullopt, int64_t destination_slot = 0);
// Whether the stylisation adds no filter pass between the anti-aliasing and
// the secondary pass and the secondary pass reads each pixel alone (no
// pixelisation): the pass before it can run its steps instead.
bool postprocess_takes_secondary(const Context& ctx);
// With `secondary_reset_alpha` (where postprocess_takes_secondary allows it),
// the anti-aliasing runs the secondary pass's steps on its result too.
void do_raymarch_sdf_postprocess(Context& ctx, const Texture_Swap_Chain& chain, int64_t read_slot, int64_t write_slot,
                                 bool enable_fxaa_export, bool force_fxaa_always,
                                 std::optional<bool> secondary_reset_alpha = std::nullopt);
void do_raymarch_postprocess_secondary(Context& ctx, const Texture_Swap_Chain& chain, bool reset_alpha);

}  // namespace cindrova_simulator
