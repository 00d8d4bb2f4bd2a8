// RGB/HSV conversions, the transparency checker and the selectable button.
#include "kui/color_convert.h"

#include <algorithm>
#include <cmath>

#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/number_field.h"
#include "kui/style.h"
#include "kui/widgets.h"

namespace kui {

std::array<double, 3> rgb_to_hsv(double r, double g, double b) {
    const double mx = std::max({r, g, b}), mn = std::min({r, g, b}), d = mx - mn;
    double h = 0, s = 0;
    if (mx > mn) {
        if (r == mx) h = (g - b) / d;
        else if (g == mx) h = (b - r) / d + 2;
        else h = (r - g) / d + 4;
        h /= 6;
        h -= std::floor(h);
        s = d / mx;
    }
    return {h, s, mx};
}

std::array<double, 3> hsv_to_rgb(double h, double s, double v) {
    const auto channel = [&](double k) {
        const double f = (h + k) - std::floor(h + k);
        const double p = std::clamp(std::abs(6 * f - 3) - 1, 0.0, 1.0);
        return v * (p * s + (1 - s));
    };
    return {channel(1.0), channel(2.0 / 3.0), channel(1.0 / 3.0)};
}

uint8_t channel_byte(double c) {
    const double x = c * 255.0;
    if (!(x > 0)) return 0;  // negatives and NaN
    return x >= 255 ? 255 : uint8_t(x);
}

void draw_alpha_checker(kui_renderer::Renderer* renderer, float bx, float by, float bw, float bh, float q) {
    if (!kui_renderer::add_rect(renderer, {bx, by}, {bw, bh}, Checker_Light)) return;
    // A side that is not positive would never leave the first row.
    if (!(q > 0)) return;
    const float right = bx + bw, bottom = by + bh;
    for (int64_t n = 0; by + float(n) * q < bottom; n++) {
        const float y0 = std::clamp(by + float(n) * q, by, bottom);
        const float y1 = std::clamp(by + float(n) * q + q, by, bottom);
        if (!(y1 > y0)) continue;
        for (float x = bx + float(n % 2) * q; x < right; x += 2 * q) {
            const float x0 = std::clamp(x, bx, right), x1 = std::clamp(x + q, bx, right);
            if (!(x1 > x0)) continue;
            if (!kui_renderer::add_rect(renderer, {x0, y0}, {x1 - x0, y1 - y0}, Checker_Dark)) return;
        }
    }
}

Interaction selectable_button(Context* ctx, std::string_view label, bool selected) {
    if (!selected) return button(ctx, label, {}, Widget_Flag::Align_Center | Widget_Flag::Square_Corners);
    push_font(ctx, Font_Id::Font, ctx->style.font(Font_Id::Font_Bold));
    push_color(ctx, Color_Id::Widget, ctx->style.color(Color_Id::Accent));
    const Interaction result = button(ctx, label, {}, Widget_Flag::Align_Center | Widget_Flag::Square_Corners);
    pop_color(ctx);
    pop_font(ctx);
    return result;
}

namespace {

using kui_renderer::Vec2;

void channel_label(Context* ctx, std::string_view label) {
    const Rect cell = layout_next(ctx, true);
    push_size(ctx, Size_Id::Padding_X, Unit(0));
    draw_text_in_rect(ctx, cell, label_display_text(label), ctx->style.color(Color_Id::Text_Dim), Font_Id::Font,
                      Widget_Flag::No_Truncate);
    pop_size(ctx);
}

void begin_gradient(Context* ctx, const Rect& r) {
    const Window* w = current_window(ctx);
    kui_renderer::add_draw_command_on_change(ctx->renderer.draw_list, w ? w->z_index : 0);
    push_clip_rect(ctx, r, true, 0);
}

std::array<Vec2, 4> corners_of(const Rect& r) {
    const float x = float(r.x), y = float(r.y), w = float(r.w), h = float(r.h);
    // Top-left, top-right, bottom-left, bottom-right.
    return {Vec2{x, y}, Vec2{x + w, y}, Vec2{x, y + h}, Vec2{x + w, y + h}};
}

double drag_fraction(const Context* ctx, const Rect& r) {
    return r.w > 0 ? std::clamp(double(ctx->io.mouse_pos[0] - r.x) / double(r.w), 0.0, 1.0) : 0.0;
}

kui_renderer::Color bytes_of(const std::array<double, 4>& c) {
    return {channel_byte(c[0]), channel_byte(c[1]), channel_byte(c[2]), channel_byte(c[3])};
}

}  // namespace

void rgba_channel_slider(Context* ctx, std::string_view label, std::array<double, 4>* c, int i) {
    const Id id = get_id(ctx, label);
    ctx->last_id = id;
    push_id_raw(ctx, id);
    double value = (*c)[size_t(i)] * 255;
    channel_label(ctx, label);
    number_field(ctx, label, &value, 0, 255, kui_string_conversion::runtime_format_converter("%.0f", ""), 0);

    const Rect r = layout_next(ctx, true);
    std::array<double, 4> lo = *c, hi = *c;
    lo[size_t(i)] = 0;
    hi[size_t(i)] = 1;
    if (i != 3) lo[3] = hi[3] = 1;
    begin_gradient(ctx, r);
    if (i == 3) draw_alpha_checker(&ctx->renderer, float(r.x), float(r.y), float(r.w - 3), float(r.h), float(r.h) / 3);
    kui_renderer::add_vertex_quad(&ctx->renderer, corners_of(r), {bytes_of(lo), bytes_of(hi), bytes_of(lo), bytes_of(hi)});
    pop_clip_rect(ctx);

    const Id slider = get_id(ctx, "rgba_slider");
    ctx->last_id = slider;
    widget_interaction(ctx, slider, r, 0);
    if (ctx->active_id == slider) value = drag_fraction(ctx, r) * 255;
    (*c)[size_t(i)] = std::clamp(value, 0.0, 255.0) / 255;
    draw_position_marker(ctx, (*c)[size_t(i)], r);
    pop_id(ctx);
}

Interaction hsv_channel_slider(Context* ctx, std::string_view label, std::array<double, 3>* hsv, int i) {
    const Id id = get_id(ctx, label);
    ctx->last_id = id;
    push_id_raw(ctx, id);
    channel_label(ctx, label);
    const bool hue = i == 0;
    const double scale = hue ? 360 : 100;
    double shown = (*hsv)[size_t(i)] * scale;
    Interaction result = number_field(ctx, "hsv_text", &shown, hue ? 0 : 0.001, hue ? 359.99 : 100,
                                      kui_string_conversion::runtime_format_converter("%.0f", hue ? "\xc2\xb0" : "%"), 0);

    const Rect r = layout_next(ctx, true);
    std::array<float, 4> lo{float((*hsv)[0]), float((*hsv)[1]), float((*hsv)[2]), 1}, hi = lo;
    lo[size_t(i)] = 0;
    hi[size_t(i)] = 1;
    begin_gradient(ctx, r);
    kui_renderer::add_vertex_hsv_quad(&ctx->renderer, corners_of(r), {lo, hi, lo, hi});
    pop_clip_rect(ctx);

    const Id slider = get_id(ctx, "hsv_slider");
    ctx->last_id = slider;
    result |= widget_interaction(ctx, slider, r, 0);
    if (ctx->active_id == slider) {
        shown = drag_fraction(ctx, r) * scale;
        result |= Interaction_Bit::Changed;
    }
    (*hsv)[size_t(i)] = std::clamp(shown / scale, 0.001, 1.0);
    draw_position_marker(ctx, (*hsv)[size_t(i)], r);
    pop_id(ctx);
    return result;
}

}  // namespace kui
