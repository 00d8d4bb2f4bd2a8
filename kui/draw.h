#pragma once
// Context-level drawing: the toolkit's rectangles, style colours, sizes and
// fonts turned into draw-list primitives on the layer of the innermost open
// window.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "kui/kui.h"

namespace kui {

using Point = std::array<int32_t, 2>;

bool draw_rect(Context* ctx, const Rect& rect, kui_renderer::Color color);
bool draw_rect_rounded(Context* ctx, const Rect& rect, kui_renderer::Color color, int32_t radius,
                       kui_renderer::Rounded_Corners corners);
// A square outline of thickness min(max(scale, 0), max(w, h)).
void draw_rect_outline(Context* ctx, const Rect& rect, kui_renderer::Color color);
bool draw_rect_rounded_outline(Context* ctx, const Rect& rect, kui_renderer::Color color, int32_t radius,
                               kui_renderer::Rounded_Corners corners);
// An outline in the style colour, shaped by the widget's corner flags; an
// empty corner set gives a square outline.
void draw_widget_outline(Context* ctx, const Rect& rect, Color_Id color, Widget_Flags flags);
bool draw_texture(Context* ctx, const Rect& rect, kui_renderer::Texture_Id texture, std::array<double, 2> uv0,
                  std::array<double, 2> uv1, kui_renderer::Color color);
// An anti-aliased line, max(ceil(scale), 1) pixels thick unless a thickness
// is given.
bool draw_line(Context* ctx, Point p0, Point p1, kui_renderer::Color color, float thickness = 0);
bool draw_dashed_line(Context* ctx, Point p0, Point p1, kui_renderer::Color color, int32_t dash, int32_t gap);
void draw_dashed_rect(Context* ctx, const Rect& rect, kui_renderer::Color color);
bool draw_position_marker(Context* ctx, double fraction, const Rect& rect);
void draw_image_with_checker(Context* ctx, const Rect& rect, kui_renderer::Texture* texture, int64_t row);
void draw_pulsing_highlight(Context* ctx, const Rect& rect, kui_renderer::Color color, double speed);
// The same pulsing corners and outline over the rect in the caller's clip.
void draw_rect_shimmer(Context* ctx, const Rect& rect, kui_renderer::Color color, double speed);
void draw_widget_highlight(Context* ctx, Id id, const Rect& rect, Widget_Flags flags);

// Text: baselines, glyph quads through the font's glyph cache.
int32_t draw_text_raw(Context* ctx, Point baseline, std::string_view text, kui_renderer::Color color, Font_Id font);
struct Byte_Range {
    int64_t start = 0, end = 0;
};
int32_t draw_text_highlighted(Context* ctx, const Rect& rect, std::string_view text, std::span<const Byte_Range> ranges,
                              Widget_Flags flags);

// The debug variables window of the frame step: one row per variable
// registered this frame (debug_variable), then the list is emptied.
void debug_variables_window(Context* ctx);

// The inner control points of a link between two points.
std::array<Point, 2> link_curve_control_points(const Context* ctx, Point p0, Point p1);

}  // namespace kui

namespace kui_renderer {
// An S-shaped cubic between two points as a 33-point poly-line; a negative
// thickness means the style scale.
void add_bezier_curve(kui::Context* ctx, kui::Point p0, kui::Point p1, Color color, double thickness);
}  // namespace kui_renderer
