// Animated thumbnails: which frame an elapsed time shows, and drawing it.
#include "kui/thumbnail/thumbnail.h"

#include <algorithm>
#include <cmath>

namespace kui_thumbnail {

Frame_Choice choose_frame(const kui_atlas::Picture& picture, double elapsed) {
    Frame_Choice c;
    // No more frames than the sheet has cells.
    int64_t count = picture.frame_count >= 2 ? picture.frame_count : 1;
    const int64_t cells = int64_t(std::max(picture.columns, 1)) * int64_t(std::max(picture.rows, 1));
    count = std::min(count, cells);
    if (count <= 1) return c;
    // Frames counted from the start time; a card whose phase lies ahead of
    // the clock plays all the same, from the matching place in its loop. A
    // rate or a time that gives no number counts no frame.
    double frames = std::floor(elapsed * picture.frame_rate);
    frames = std::isfinite(frames) ? std::clamp(frames, -9.0e15, 9.0e15) : 0.0;
    const int64_t e = int64_t(frames);
    const auto wrap = [](int64_t v, int64_t n) { return ((v % n) + n) % n; };
    if (count < crossfade_min_frames) {
        c.cell = int32_t(wrap(e, count));
        return c;
    }
    // The loop plays frames fade_frames .. count - 1; over its last
    // fade_frames frames the first frames fade in, a sixteenth a frame, so
    // that the jump back to frame fade_frames continues where the fade ended.
    const int64_t period = count - fade_frames;
    const int64_t u = wrap(e, period);
    c.cell = int32_t(u + fade_frames);
    const int64_t w = (u + fade_frames) % period;
    if (w < u) {
        c.second_cell = int32_t(w);
        c.second_alpha = double(w) * (1.0 / fade_frames);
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
