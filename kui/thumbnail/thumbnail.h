#pragma once
// Animated thumbnails: a grid picture of frames played at its frame rate
// through the image atlas, long loops cross-faded at their seam.
#include "kui/atlas/atlas_cn2.h"
#include "kui/kui.h"

namespace kui_thumbnail {

// Loops of at least this many frames blend their last fade_frames frames
// with the first ones.
constexpr int32_t crossfade_min_frames = 40;
constexpr int32_t fade_frames = 16;

// What is shown at an elapsed time: one cell, or a cell and a second one
// over it with an alpha between 0 and 1.
struct Frame_Choice {
    int32_t cell = 0;
    int32_t second_cell = -1;
    double second_alpha = 0;
};
Frame_Choice choose_frame(const kui_atlas::Picture& picture, double elapsed);

// Draws the current frame of the thumbnail in the rectangle; the frame is
// counted from start_time (seconds, on the context's clock).
void current_frame_index(kui_atlas::Atlas* atlas, kui::Context* ctx, const kui::Rect& rect,
                         const kui_atlas::Picture& picture, double start_time);

}  // namespace kui_thumbnail
