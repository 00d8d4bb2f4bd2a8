// Animated thumbnails: which frame an elapsed time shows, and drawing it.
#include "kui/thumbnail/thumbnail.h"

#include <cmath>

namespace kui_thumbnail {

Frame_Choice choose_frame(const kui_atlas::Picture& picture, double elapsed) {
    Frame_Choice c;
    const int64_t count = picture.frame_count;
    if (count <= 1 || !(picture.frame_rate > 0) || !std::isfinite(elapsed)) return c;
    const double t = std::max(0.0, elapsed) * picture.frame_rate;
    if (count < crossfade_min_frames) {
        c.cell = int32_t(int64_t(std::trunc(t)) % count);
        return c;
    }
    // The loop plays frames fade_frames .. count - 1; over its last
    // fade_frames frames the first frames fade in, so that the jump back to
    // frame fade_frames continues where the fade ended.
    const int64_t period = count - fade_frames;
    const double p = std::fmod(t, double(period));
    const int64_t step = int64_t(std::trunc(p));
    c.cell = int32_t(fade_frames + step);
    const int64_t into_fade = fade_frames + step - period;
    if (into_fade >= 0) {
        c.second_cell = int32_t(into_fade);
        c.second_alpha = std::min(1.0, (double(into_fade) + (p - double(step))) / fade_frames);
    }
    return c;
}

void current_frame_index(kui_atlas::Atlas* atlas, kui::Context* ctx, const kui::Rect& rect,
                         const kui_atlas::Picture& picture, double start_time) {
    if (!atlas) return;
    const Frame_Choice c = choose_frame(picture, ctx->current_time - start_time);
    kui_atlas::draw_image_cell(ctx, atlas, rect, picture, c.cell, 1.0);
    if (c.second_cell >= 0 && c.second_alpha > 0)
        kui_atlas::draw_image_cell(ctx, atlas, rect, picture, c.second_cell, c.second_alpha);
}

}  // namespace kui_thumbnail
