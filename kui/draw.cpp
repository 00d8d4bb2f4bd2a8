#include "kui/draw.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kui/color_convert.h"

namespace kui {

namespace {

using kui_renderer::Color;
using kui_renderer::Vec2;

kui_renderer::Renderer* renderer_of(Context* ctx) { return &ctx->renderer; }

void begin_layer(Context* ctx) {
    const Window* w = current_window(ctx);
    kui_renderer::add_draw_command_on_change(ctx->renderer.draw_list, w ? w->z_index : 0);
}

Vec2 pos_of(const Rect& r) { return {float(r.x), float(r.y)}; }
Vec2 size_of(const Rect& r) { return {float(r.w), float(r.h)}; }
Vec2 vec(Point p) { return {float(p[0]), float(p[1])}; }

float rounding_for(int32_t radius, const Rect& r) {
    const float m = float(std::min(r.w, r.h));
    return m > 0 ? float(radius) / m * 2.0f : 0.0f;
}

void record_rect(Context* ctx, const Rect& rect) {
    if (ctx->lookup.active) lookup_push_item(ctx, {Lookup_Item_Type::Rect, rect, 0, {}});
}

Color with_alpha(Color c, uint8_t a) { return {c.r, c.g, c.b, a}; }

}  // namespace

void push_draw_list_clip(Context* ctx, const Clip_Result& clip, Widget_Flags flags, bool intersect) {
    if (!ctx->renderer.draw_list) return;
    const kui_renderer::Clip_Rect rect{float(clip.x), float(clip.y), float(clip.w), float(clip.h)};
    if (flags & Widget_Flag::Square_Corners) {
        kui_renderer::_internal_add_clip_rect(renderer_of(ctx), rect, intersect);
        return;
    }
    const float radius = float(corner_radius_from_flags(ctx, flags));
    const float m = std::min(rect.w, rect.h);
    const float rounding = m > 0 ? 2.0f * radius / m : 0.0f;
    kui_renderer::_internal_add_clip_rect_rounded(renderer_of(ctx), rect, rounding, clip.corners, intersect);
}

void pop_draw_list_clip(Context* ctx) {
    if (!ctx->renderer.draw_list) return;
    auto& stack = ctx->renderer.draw_list->clip_rect_stack;
    if (!stack.empty()) stack.pop_back();
}

bool draw_rect(Context* ctx, const Rect& rect, Color color) {
    begin_layer(ctx);
    const bool ok = kui_renderer::add_rect(renderer_of(ctx), pos_of(rect), size_of(rect), color);
    record_rect(ctx, rect);
    return ok;
}

bool draw_rect_rounded(Context* ctx, const Rect& rect, Color color, int32_t radius,
                       kui_renderer::Rounded_Corners corners) {
    begin_layer(ctx);
    const bool ok = kui_renderer::add_rect_rounded(renderer_of(ctx), pos_of(rect), size_of(rect), color,
                                                   rounding_for(radius, rect), corners);
    record_rect(ctx, rect);
    return ok;
}

void draw_rect_outline(Context* ctx, const Rect& rect, Color color) {
    begin_layer(ctx);
    const float t = std::min(std::max(float(ctx->style.scale), 0.0f), float(std::max(rect.w, rect.h)));
    if (t <= 0) return;
    const float x = float(rect.x), y = float(rect.y), w = float(rect.w), h = float(rect.h);
    const Vec2 parts[4][2] = {
        {{x, y}, {w - t, t}},
        {{x + w - t, y}, {t, h - t}},
        {{x + t, y + h - t}, {w - t, t}},
        {{x, y + t}, {t, h - t}},
    };
    for (const auto& p : parts)
        if (!kui_renderer::add_rect(renderer_of(ctx), p[0], p[1], color)) return;
}

bool draw_rect_rounded_outline(Context* ctx, const Rect& rect, Color color, int32_t radius,
                               kui_renderer::Rounded_Corners corners) {
    begin_layer(ctx);
    return kui_renderer::add_rect_rounded_outline(renderer_of(ctx), pos_of(rect), size_of(rect), color,
                                                  rounding_for(std::max(radius, 1), rect),
                                                  float(ctx->style.scale), corners);
}

void draw_widget_outline(Context* ctx, const Rect& rect, Color_Id color_id, Widget_Flags flags) {
    if (flags & Widget_Flag::No_Background) return;
    const Color color = ctx->style.color(color_id);
    const kui_renderer::Rounded_Corners corners = corners_from_flags(flags);
    // Square corners, and a flag set that leaves no corner round, give the
    // square outline (the rounded writer would fill the rectangle).
    if ((flags & Widget_Flag::Square_Corners) || corners == 0) {
        draw_rect_outline(ctx, rect, color);
        return;
    }
    const int32_t radius = ctx->style.size((flags & Widget_Flag::Large_Radius) ? Size_Id::Corner_Radius2
                                                                               : Size_Id::Corner_Radius);
    draw_rect_rounded_outline(ctx, rect, color, radius, corners);
}

bool draw_texture(Context* ctx, const Rect& rect, kui_renderer::Texture_Id texture, std::array<double, 2> uv0,
                  std::array<double, 2> uv1, Color color) {
    begin_layer(ctx);
    return kui_renderer::add_rect_textured(renderer_of(ctx), texture, pos_of(rect), size_of(rect),
                                           {float(uv0[0]), float(uv0[1])}, {float(uv1[0]), float(uv1[1])}, color);
}

bool draw_line(Context* ctx, Point p0, Point p1, Color color, float thickness) {
    begin_layer(ctx);
    const float t = thickness > 0 ? thickness : std::max(float(std::ceil(ctx->style.scale)), 1.0f);
    return kui_renderer::add_line_aa(renderer_of(ctx), vec(p0), vec(p1), t, color);
}

bool draw_dashed_line(Context* ctx, Point p0, Point p1, Color color, int32_t dash, int32_t gap) {
    begin_layer(ctx);
    const double s = ctx->style.scale;
    return kui_renderer::add_dashed_line(renderer_of(ctx), vec(p0), vec(p1), float(std::round(s)),
                                         float(std::round(dash * s)), float(std::round(gap * s)), color);
}

void draw_dashed_rect(Context* ctx, const Rect& r, Color color) {
    begin_layer(ctx);
    const double s = ctx->style.scale;
    const float w = std::max(float(std::round(s)), 1.0f);
    const float dash = std::max(float(std::round(4 * s)), 1.0f);
    const float gap = w;
    const float x = float(r.x), y = float(r.y), rw = float(r.w), rh = float(r.h);
    kui_renderer::Renderer* rr = renderer_of(ctx);
    kui_renderer::add_dashed_line(rr, {x, y}, {x + rw, y}, w, dash, gap, color);
    kui_renderer::add_dashed_line(rr, {x, y + rh}, {x + rw, y + rh}, w, dash, gap, color);
    kui_renderer::add_dashed_line(rr, {x, y + w}, {x, y + rh - w}, w, dash, gap, color);
    kui_renderer::add_dashed_line(rr, {x + rw, y + w}, {x + rw, y + rh - w}, w, dash, gap, color);
}

bool draw_position_marker(Context* ctx, double fraction, const Rect& rect) {
    begin_layer(ctx);
    const Color color = ctx->style.color(Color_Id::Text);
    const float p = std::max(float(std::round(ctx->style.scale)), 1.0f);
    const float cx = float(rect.x + fraction * rect.w);
    kui_renderer::Renderer* r = renderer_of(ctx);
    kui_renderer::add_rect(r, {cx - p / 2, float(rect.y)}, {p, float(rect.h)}, color);
    kui_renderer::add_rect(r, {cx - p / 2 - p, float(rect.y) - p}, {3 * p, p}, color);
    return kui_renderer::add_rect(r, {cx - p / 2 - p, float(rect.y + rect.h)}, {3 * p, p}, color);
}

void draw_image_with_checker(Context* ctx, const Rect& rect, kui_renderer::Texture* texture, int64_t row) {
    begin_layer(ctx);
    kui_renderer::Renderer* r = renderer_of(ctx);
    kui_renderer::Texture_Id id = 0;
    if (r->backend && texture) id = r->backend->texture_reference(r->ctx, texture).id;
    push_clip_rect(ctx, {rect.x + 1, rect.y, rect.w - 2, rect.h}, true, 0);
    const float x = float(rect.x), y = float(rect.y), w = float(rect.w), h = float(rect.h);
    draw_alpha_checker(r, x, y, w, h, h / 3.0f);
    pop_clip_rect(ctx);
    push_clip_rect(ctx, rect, true, 0);
    const float v = float((double(row) + 0.5) / 512.0);
    kui_renderer::add_rect_textured(r, id, {x, y}, {w, h}, {0, v}, {1, v}, Color{0xff, 0xff, 0xff, 0xff});
    pop_clip_rect(ctx);
}

// Four corners whose alphas swing between half and one and a half times a
// third of the colour's alpha, each at its own rate.
static void draw_pulsing_quad(Context* ctx, const Rect& rect, Color color, double speed) {
    const double t = ctx->current_time;
    const double c[4] = {std::cos(1.123 * t * speed), std::cos(1.34 * t * speed), std::cos(2.233 * t * speed),
                         std::cos(2 * t * speed)};
    const uint8_t base = uint8_t(std::trunc(color.a * 0.333));
    std::array<Color, 4> colors;
    for (int i = 0; i < 4; i++) colors[size_t(i)] = with_alpha(color, uint8_t(std::trunc((c[i] * 0.5 + 1) * base)));
    const float x = float(rect.x), y = float(rect.y), w = float(rect.w), h = float(rect.h);
    // Corners top-left, top-right, bottom-right, bottom-left.
    kui_renderer::add_vertex_quad_round(renderer_of(ctx),
                                        {Vec2{x, y}, Vec2{x + w, y}, Vec2{x + w, y + h}, Vec2{x, y + h}}, colors);
}

void draw_pulsing_highlight(Context* ctx, const Rect& rect, Color color, double speed) {
    begin_layer(ctx);
    push_clip_rect(ctx, rect, true, 0);
    draw_pulsing_quad(ctx, rect, color, speed);
    pop_clip_rect(ctx);
    draw_rect_rounded_outline(ctx, rect, color, ctx->style.size(Size_Id::Corner_Radius), kui_renderer::All_Corners);
}

void draw_rect_shimmer(Context* ctx, const Rect& rect, Color color, double speed) {
    begin_layer(ctx);
    draw_pulsing_quad(ctx, rect, color, speed);
    draw_rect_rounded_outline(ctx, rect, color, ctx->style.size(Size_Id::Corner_Radius), kui_renderer::All_Corners);
}

void draw_widget_highlight(Context* ctx, Id id, const Rect& rect, Widget_Flags flags) {
    if (flags & Widget_Flag::No_Highlight) return;
    const kui_renderer::Rounded_Corners corners = corners_from_flags(flags);
    const int32_t radius = corner_radius_from_flags(ctx, flags);
    if ((id == ctx->hover_id || id == ctx->active_id) && !(flags & Widget_Flag::No_Background))
        draw_rect_rounded(ctx, rect, Color{0xff, 0xff, 0xff, 0x0a}, radius, corners);
    if (id != ctx->last_pressed_id) return;
    uint8_t alpha = 10;
    if (id != ctx->active_id) {
        const double fade = std::min(std::max((ctx->current_time - ctx->active_out_time) * 4, 0.0), 1.0);
        alpha = uint8_t(std::trunc((1 - fade) * 10));
    }
    push_clip_rect(ctx, rect, true, flags);
    double r = std::max(rect.w, rect.h);
    if (flags & Widget_Flag::Clickable) r = r * (ctx->current_time - ctx->active_in_time) * 3;
    const float rf = float(r);
    const Point p = ctx->io.mouse_pressed_pos;
    begin_layer(ctx);
    kui_renderer::add_rect_rounded(renderer_of(ctx), {float(p[0]) - rf, float(p[1]) - rf}, {2 * rf, 2 * rf},
                                   Color{0xff, 0xff, 0xff, alpha}, 1.0f, kui_renderer::All_Corners);
    pop_clip_rect(ctx);
}

std::array<Point, 2> link_curve_control_points(const Context* ctx, Point p0, Point p1) {
    const double scale = ctx->style.scale;
    const int32_t dy = p0[1] - p1[1];
    const int32_t back = p0[0] - p1[0];
    const double ky = std::min(std::max(std::abs(dy) * 0.01 / scale, 0.0), 1.0);
    const double kx = std::min(std::max(back * 0.02 / scale, 0.0), 1.8) + 1.0;
    double base = std::round(30 * scale);
    if (std::abs(base) < 1) base = base < 0 ? -1 : 1;
    int64_t L = int64_t(std::trunc(kx * ky * base));
    const double dx = double(p1[0] - p0[0]), dyy = double(p1[1] - p0[1]);
    const double d2 = dx * dx + dyy * dyy;
    if (L != 0 && d2 < double(L) * double(L)) {
        const double d = std::sqrt(d2);
        const double m = d / double(L);
        L = int64_t(std::trunc((3 - 2 * m) * m * m * d + 0.5));
    }
    return {Point{p0[0] + int32_t(L), p0[1]}, Point{p1[0] - int32_t(L), p1[1]}};
}

}  // namespace kui

namespace kui_renderer {

void add_bezier_curve(kui::Context* ctx, kui::Point p0, kui::Point p1, Color color, double thickness) {
    if (thickness < 0) thickness = ctx->style.scale;
    if (color.a == 0) return;
    if (color.a < 255) {
        auto pm = [&](uint8_t ch) {
            return uint8_t(std::clamp(std::round(double(ch) * color.a / 255.0), 0.0, 255.0));
        };
        color = {pm(color.r), pm(color.g), pm(color.b), 255};
    }
    const auto c = kui::link_curve_control_points(ctx, p0, p1);
    const kui::Window* w = kui::current_window(ctx);
    add_draw_command_on_change(ctx->renderer.draw_list, w ? w->z_index : 0);
    std::pmr::vector<Vec2> points(&base::temp_arena());
    points.reserve(33);
    points.push_back({float(p0[0]), float(p0[1])});
    for (int j = 1; j <= 32; j++) {
        const float u = float(j) / 32.0f, v = 1 - u;
        const float a = v * v * v, b = 3 * v * v * u, cc = 3 * v * u * u, d = u * u * u;
        points.push_back({a * p0[0] + b * c[0][0] + cc * c[1][0] + d * p1[0],
                          a * p0[1] + b * c[0][1] + cc * c[1][1] + d * p1[1]});
    }
    add_poly_line_aa(&ctx->renderer, points, color, float(thickness));
}

}  // namespace kui_renderer
