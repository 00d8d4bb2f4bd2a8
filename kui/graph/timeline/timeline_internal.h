#pragma once
#include <string>
// Internals shared by the timeline's source files.
#include <span>
#include <string_view>
#include <vector>

#include "kui/graph/timeline/timeline.h"
#include "kui/io.h"

namespace kui_graph_timeline {

int32_t px(const kui::Context* ctx, double units);
kui_renderer::Color with_alpha(kui_renderer::Color c, double f);
bool only(const kui::Context* ctx, kui::Modifiers m);
// The mouse over the rectangle, in the current window and clip.
bool mouse_in(kui::Context* ctx, const kui::Rect& r);
double to_frames(const Timeline_State* st, double seconds);
// The time (to the millisecond, "0.25 s") and the frame under the mouse x
// within an output range's bar that spans `frames` frames.
struct Range_Position {
    std::string time, frame;
};
Range_Position range_position(const Timeline_Context& c, const kui::Rect& bar, double mouse_x, double frames);
// A key's value as the lane's mixed-value list names it: a number as the
// shortest text that reads back as it, with the unit; an enumeration's label;
// "true" or "false".
std::string key_value_text(graph::Node* node, int64_t parameter, double value);

// One component row of an automated parameter (label, loop mode, value,
// visibility, key track); highlight marks the search's matches in the label.
void lane(kui::Context* ctx, Timeline_State* st, graph::Node* node, int64_t parameter, int64_t component,
          std::span<const std::string_view> labels, std::span<const kui::Byte_Range> highlight = {});
// One key: icon, selection, playhead jump, tooltip and the key menu. The
// caller queues the key's square first; view is the lanes' view rectangle.
void key_extra(kui::Context* ctx, Timeline_State* st, graph::Node* node, int64_t parameter, int64_t component,
               curve::Key* key, const kui::Rect& view);
// The curve view of the visible lanes in the timeline area.
void timeline_curve_editor(kui::Context* ctx, Timeline_State* st, const kui::Rect& area);
// The points a lane's curve is drawn through: one every `step` pixels of the
// scrolled axis from `left` - `step` to `right`, at x = left + t * z - scroll_x
// (z pixels per second) and y = y1 + (1 - value) * R; `in_keys` is false before
// the first key and after the last. A lane without keys is flat at `flat`.
struct Curve_Point {
    float x = 0, y = 0;
    bool in_keys = false;
};
std::vector<Curve_Point> curve_points(const graph::Lane& lane, double flat, int32_t left, int32_t right, int32_t y1,
                                      int32_t R, double z, double scroll_x, int32_t step);
// Fits the view to the keys (all, or the selected).
void fit_view(kui::Context* ctx, Timeline_State* st, std::span<curve::Key* const> keys, const kui::Rect& area,
              bool horizontal, bool vertical);

}  // namespace kui_graph_timeline

namespace kui {
// A key's value in its parameter's terms: a slider, a dropdown or a
// checkbox (flag 0x10: display only).
void parameter_value_box(Context* ctx, graph::Node* node, int64_t parameter, int64_t component, curve::Key* key,
                         Widget_Flags flags);
}  // namespace kui
