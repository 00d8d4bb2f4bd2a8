// Buttons, toggles, checkboxes, the scaling-factor stepper, the time ruler
// and a few small rows.
#include "kui/widgets.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kui/labels.h"
#include "kui/number_field.h"
#include "kui/thumbnail/thumbnail.h"
#include "kui/windows.h"

namespace kui {

namespace {

int32_t scaled(const Context* ctx, double v) { return std::max<int32_t>(1, int32_t(std::round(v * ctx->style.scale))); }

void background_shape(Context* ctx, const Rect& r, Widget_Flags flags) {
    draw_rect_rounded(ctx, r, ctx->style.color(Color_Id::Widget), corner_radius_from_flags(ctx, flags),
                      kui_renderer::Rounded_Corners(corners_from_flags(flags)));
}

struct Begun {
    Id id;
    Rect r;
    Interaction bits;
};

Begun begin_widget(Context* ctx, std::string_view label, Widget_Flags flags) {
    const Id id = get_id(ctx, label);
    const Rect r = layout_next(ctx);
    ctx->last_id = id;
    return {id, r, widget_interaction(ctx, id, r, flags)};
}

struct Step {
    double threshold, step;
};
constexpr Step scaling_steps[] = {{200, 50}, {100, 25}, {10, 10}, {1, 1}, {0.1, 0.1}, {0.01, 0.01}, {0.001, 0.005}};

}  // namespace

int32_t draw_text_aligned(Context* ctx, Id id, const Rect& rect, std::string_view text, std::string_view icon,
                          kui_renderer::Color color, Font_Id font_id, Widget_Flags flags) {
    if (icon.empty()) return draw_text_in_rect(ctx, rect, text, color, font_id, flags);
    const Style& st = ctx->style;
    if (flags & Widget_Flag::Display_Only) color = st.color(Color_Id::Text_Dim);
    const int32_t old_pad = st.size(Size_Id::Padding_X);
    push_size(ctx, Size_Id::Padding_X, Unit(0));
    kui_renderer::Font* font = st.font(font_id);
    const float tw = font ? kui_renderer::measure_text(font, text) : 0;
    const float total = tw + float(rect.h);
    int32_t off = 0;
    if (flags & Widget_Flag::Align_Center)
        off = rect.w / 2 - int32_t(std::trunc(total * 0.5f));
    else if (flags & Widget_Flag::Align_Right)
        off = rect.w - int32_t(std::trunc(total));
    if (font && !(flags & Widget_Flag::No_Truncate) && !text.empty())
        text = kui_renderer::truncate_text_to_width(font, text, rect.w - old_pad - off - rect.h, &base::temp_arena());
    // The offset has placed icon and text as one group: the text starts
    // right after the icon.
    const Widget_Flags text_flags =
        (flags & ~(Widget_Flag::Align_Center | Widget_Flag::Align_Right)) | Widget_Flag::No_Truncate;
    const int32_t w = draw_text_in_rect(ctx, {rect.x + off + rect.h, rect.y, rect.w - off - rect.h, rect.h}, text,
                                        color, font_id, text_flags);
    draw_icon(ctx, id, {rect.x + off, rect.y, rect.h, rect.h}, icon, flags);
    pop_size(ctx);
    return w;
}

int32_t menu_entry_width(const Context* ctx, std::string_view label, std::string_view detail, bool icon,
                         int32_t height) {
    const Style& st = ctx->style;
    const int32_t pad = st.size(Size_Id::Padding_X);
    const auto measured = [](kui_renderer::Font* f, std::string_view t) {
        return f && !t.empty() ? int32_t(std::ceil(kui_renderer::measure_text(f, t))) + 1 : 0;
    };
    return (icon ? height + pad : 2 * pad) + measured(st.font(Font_Id::Font_Bold), label) +
           (detail.empty() ? 0 : measured(st.font(Font_Id::Font), detail) + pad);
}

int32_t button_width_for(const Context* ctx, std::string_view label, std::string_view icon, int32_t height) {
    const Style& st = ctx->style;
    kui_renderer::Font* font = st.font(Font_Id::Font);
    const float tw = font ? kui_renderer::measure_text(font, label_display_text(label)) : 0;
    return int32_t(std::ceil(tw)) + (icon.empty() ? 0 : height) + 2 * st.size(Size_Id::Padding_X) + 1;
}

Interaction button(Context* ctx, std::string_view label, std::string_view icon, Widget_Flags flags) {
    Begun b = begin_widget(ctx, label, flags);
    if (!(flags & Widget_Flag::No_Background)) background_shape(ctx, b.r, flags);
    draw_text_aligned(ctx, b.id, b.r, label_display_text(label), icon, ctx->style.color(Color_Id::Text), Font_Id::Font,
                      flags);
    draw_widget_highlight(ctx, b.id, b.r, flags);
    if (b.bits & Interaction_Bit::Clicked) b.bits |= Interaction_Bit::Pressed;
    return b.bits;
}

Interaction accent_button(Context* ctx, std::string_view label, std::string_view icon, Widget_Flags flags) {
    if (flags & Widget_Flag::Display_Only) return button(ctx, label, icon, flags);
    push_font(ctx, Font_Id::Font, ctx->style.font(Font_Id::Font_Bold));
    push_color(ctx, Color_Id::Widget, ctx->style.color(Color_Id::Accent));
    const Interaction r = button(ctx, label, icon, flags);
    pop_color(ctx);
    pop_font(ctx);
    return r;
}

Interaction toggle_button(Context* ctx, std::string_view label, bool* value, std::string_view icon_off,
                          std::string_view icon_on, Widget_Flags flags) {
    Begun b = begin_widget(ctx, label, flags);
    if (b.bits & Interaction_Bit::Clicked) {
        *value = !*value;
        b.bits |= Interaction_Bit::Pressed | Interaction_Bit::Changed;
    }
    push_color(ctx, Color_Id::Widget, ctx->style.color(*value ? Color_Id::Widget_Selected : Color_Id::Widget));
    if (!(flags & Widget_Flag::No_Background)) background_shape(ctx, b.r, flags);
    draw_icon(ctx, b.id, b.r, *value ? icon_on : icon_off, flags);
    draw_widget_highlight(ctx, b.id, b.r, flags);
    pop_color(ctx);
    return b.bits;
}

Interaction checkbox(Context* ctx, std::string_view label, bool* value, std::string_view icon,
                     std::span<const Byte_Range> highlights, Widget_Flags flags) {
    Begun b = begin_widget(ctx, label, flags);
    if (b.bits & Interaction_Bit::Clicked) {
        *value = !*value;
        b.bits |= Interaction_Bit::Pressed | Interaction_Bit::Changed;
    }
    const Style& st = ctx->style;
    const bool inert = flags & Widget_Flag::Display_Only;
    if (inert) {
        push_color(ctx, Color_Id::Accent, st.color(Color_Id::Text_Dim));
        push_color(ctx, Color_Id::Icon1, st.color(Color_Id::Text_Dim));
    }
    const int32_t box = st.size(Size_Id::Checkbox_Size);
    draw_icon(ctx, b.id, {b.r.x, b.r.y, box, b.r.h}, *value ? "checkbox_true" : "checkbox_false", 0);
    const int32_t offset = box + scaled(ctx, 1);
    Rect text{b.r.x + offset, b.r.y, b.r.w - offset, b.r.h};
    const std::string_view shown = label_display_text(label);
    if (!shown.empty()) {
        if (!icon.empty()) {
            const int32_t iw = scaled(ctx, 28);
            draw_icon(ctx, b.id, {text.x, text.y, iw, text.h}, icon, 0);
            const int32_t move = iw - st.size(Size_Id::Padding_X);
            text.x += move;
            text.w -= move;
        }
        if (highlights.empty())
            draw_text_in_rect(ctx, text, shown, st.color(Color_Id::Text), Font_Id::Font, 0);
        else
            draw_text_highlighted(ctx, text, shown, highlights, 0);
    }
    if (inert) {
        pop_color(ctx);
        pop_color(ctx);
    }
    return b.bits;
}

Interaction button_with_detail(Context* ctx, std::string_view label, std::string_view detail, std::string_view icon,
                               Widget_Flags flags) {
    Begun b = begin_widget(ctx, label, flags);
    Io& io = ctx->io;
    const Rect* clip = current_clip(ctx);
    if (current_window(ctx) == ctx->hover_window && point_in_rect(io.mouse_pos, b.r) &&
        (!clip || point_in_rect(io.mouse_pos, *clip))) {
        if (b.id != 0) {
            if (ctx->widget_counter >= ctx->hover_priority) {
                ctx->hover_id = b.id;
                ctx->hover_priority = ctx->widget_counter;
                ctx->updated_hover = true;
            }
            if (ctx->hover_id == b.id) note_hovered_rect(ctx, b.id, b.r);
        } else {
            ctx->hover_id = 0;
            ctx->hover_priority = -1;
            ctx->updated_hover = true;
        }
    }
    const bool hovered = ctx->hover_id == b.id;
    if ((hovered && (io.mouse_released & bit(Mouse_Button::Left)) && !io.mouse_drag_protection) ||
        (b.bits & Interaction_Bit::Clicked))
        b.bits |= Interaction_Bit::Pressed;
    const Style& st = ctx->style;
    if (!(flags & Widget_Flag::No_Background))
        draw_rect(ctx, b.r, st.color(hovered ? Color_Id::Selected : Color_Id::Widget));
    // The label gives way to the detail: the two never overlap. In a menu the
    // entry notes the width that shows both whole.
    const int32_t pad = st.size(Size_Id::Padding_X);
    const std::string_view shown = label_display_text(label);
    note_menu_entry_width(ctx, menu_entry_width(ctx, shown, detail, !icon.empty(), b.r.h));
    Rect label_rect = b.r;
    if (!detail.empty()) label_rect.w = std::max(0, label_rect.w - text_width(detail, st.font(Font_Id::Font)) - pad);
    draw_text_aligned(ctx, b.id, label_rect, shown, icon, st.color(Color_Id::Text), Font_Id::Font_Bold, flags);
    if (!detail.empty())
        draw_text_in_rect(ctx, b.r, detail, st.color(Color_Id::Text_Dim), Font_Id::Font, flags | Widget_Flag::Align_Right);
    draw_widget_highlight(ctx, b.id, b.r, flags);
    if (b.bits & Interaction_Bit::Pressed)
        for (Window* w : ctx->window_stack)
            if (w->popup) w->open = false;
    return b.bits;
}

double scaling_factor_step_down(double v) {
    for (const Step& s : scaling_steps)
        if (s.threshold < v) return v - s.step;
    return v;
}

double scaling_factor_step_up(double v) {
    for (const Step& s : scaling_steps)
        if (s.threshold <= v) return v + s.step;
    return v;
}

Interaction scaling_factor_stepper(Context* ctx, std::string_view label, double* value, double min, double max) {
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    const Layout& l = ctx->layout_stack.back();
    push_clip_rect(ctx, l.body, true, 0);
    push_size(ctx, Size_Id::Spacing_X, Unit(1));
    const Unit widths[] = {Unit(22), Unit(0), Unit(22)};
    const Unit heights[] = {Unit(-l.body.h)};
    layout_row(ctx, widths, heights, true);
    push_id_label(ctx, label);
    const double old = *value;
    double v = old;
    const Widget_Flags f = Widget_Flag::Clickable | Widget_Flag::Square_Corners | Widget_Flag::Align_Center;
    if (button(ctx, "##minus", "step_minus", f) & Interaction_Bit::Pressed) v = scaling_factor_step_down(v);
    // The value between the two steps, typed like any number.
    push_color(ctx, Color_Id::Widget, ctx->style.color(Color_Id::Background));
    number_field(ctx, "Scaling Factor", &v, min, max, kui_string_conversion::runtime_format_converter("%.0f%%", ""),
                 Widget_Flag::Square_Corners | Widget_Flag::Align_Center);
    pop_color(ctx);
    if (button(ctx, "##plus", "step_plus", f) & Interaction_Bit::Pressed) v = scaling_factor_step_up(v);
    v = std::isnan(v) ? min : std::max(v, min);
    v = std::isnan(v) ? max : std::min(v, max);
    *value = v;
    pop_id(ctx);
    pop_size(ctx);
    pop_clip_rect(ctx);
    pop_layout(ctx);
    return v != old ? Interaction(3) : Interaction(0);
}

void attention_icon(Context* ctx, std::string_view title, std::string_view detail, std::string_view icon,
                    std::string_view tooltip_text) {
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    push_id_label(ctx, title);
    const Unit widths[] = {Unit(0), Unit(30)};
    const Unit heights[] = {Unit(Size_Id::Header_Height)};
    layout_row(ctx, widths, heights, true);
    const Style& st = ctx->style;
    const Rect r = layout_next(ctx);
    int32_t x = r.x;
    if (!icon.empty()) {
        const int32_t iw = std::max<int32_t>(1, int32_t(std::round(st.scale * 28)));
        draw_icon(ctx, 0, {r.x, r.y, iw, r.h}, icon, 0);
        x = r.x + iw + st.size(Size_Id::Padding_X);
    }
    push_size(ctx, Size_Id::Padding_X, Unit(0));
    kui_renderer::Font* font2 = st.font(Font_Id::Font2);
    draw_text_in_rect(ctx, {x, r.y, r.w, r.h}, title, st.color(Color_Id::Text), Font_Id::Font2, 0);
    x += text_width(title, font2) + text_width(" ", font2);
    draw_text_in_rect(ctx, {x, r.y, r.x + r.w - x, r.h}, detail, st.color(Color_Id::Text_Dim), Font_Id::Font2, 0);
    x += text_width(detail, font2);
    pop_size(ctx);
    if (!tooltip_text.empty()) {
        const Rect c = layout_next(ctx);
        layout_push_rect(ctx, {c.x, c.y + (c.h - c.w) / 2, c.w, c.w});
        button(ctx, "##attention", "attention_small", Widget_Flag::No_Background | Widget_Flag::Align_Center);
        if (ctx->hover_id == ctx->last_id) {
            push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Small));
            const int32_t pad = st.size(Size_Id::Padding_X);
            // Up to the button, not over it: a tooltip under the pointer would
            // take the hover from the button and close again at once.
            const Rect tip{x + pad, r.y + pad, std::max(1, r.x + r.w - (x + pad)), r.h - 2 * pad};
            const bool open = begin_tooltip(ctx, tip, false, false);
            if (open) {
                const Unit fill[] = {Unit(0)};
                const Unit one[] = {Unit(1)};
                layout_row(ctx, fill, one, true);
                text_wrapped(ctx, tooltip_text, Font_Id::Font);
            }
            end_tooltip(ctx, open);
            pop_font(ctx);
        }
    }
    const Unit fill[] = {Unit(0)};
    const Unit normal[] = {Unit(Size_Id::Height)};
    layout_row(ctx, fill, normal, true);
    pop_id(ctx);
    pop_layout(ctx);
}

Rect thumbnail_cover_rect(const Rect& rect, double aspect) {
    if (!(aspect > 0) || !std::isfinite(aspect)) aspect = 1;
    std::array<int32_t, 2> size{rect.w, int32_t(std::trunc(rect.w / aspect))};
    if (size[1] < rect.h) size = {int32_t(std::trunc(rect.h * aspect)), rect.h};
    return {rect.x + (rect.w - size[0]) / 2, rect.y + (rect.h - size[1]) / 2, size[0], size[1]};
}

void draw_thumbnail_cropped(Context* ctx, const kui_atlas::Picture* thumbnail, const Rect& rect, Id id,
                            Widget_Flags flags) {
    push_clip_rect(ctx, rect, true, flags);
    double aspect = 1;
    if (thumbnail && thumbnail->width > 0 && thumbnail->height > 0 && thumbnail->columns > 0 && thumbnail->rows > 0)
        aspect = (double(thumbnail->width) / thumbnail->columns) / (double(thumbnail->height) / thumbnail->rows);
    if (thumbnail)
        kui_thumbnail::current_frame_index(ctx->atlas, ctx, thumbnail_cover_rect(rect, aspect), *thumbnail,
                                           double(id & 0xffff) * 0.01);
    pop_clip_rect(ctx);
}

void line_graph_2d(Context* ctx, std::span<const std::pair<double, double>> points, std::pair<double, double> marker) {
    const Rect r = layout_next(ctx);
    const Style& st = ctx->style;
    draw_rect_rounded(ctx, r, st.color(Color_Id::Background4), st.size(Size_Id::Corner_Radius),
                      kui_renderer::All_Corners);
    push_clip_rect(ctx, r, true, Widget_Flag::Square_Corners);
    const int32_t hy = r.y + int32_t(std::trunc(r.h * (1 - marker.second) * 0.5));
    draw_dashed_line(ctx, {r.x + 1, hy}, {r.x + r.w, hy}, st.color(Color_Id::Dimmer), 3, 3);
    const int32_t vx = r.x + int32_t(std::trunc(r.w * (marker.first + 1) * 0.5));
    draw_dashed_line(ctx, {vx, r.y}, {vx, r.y + r.h}, st.color(Color_Id::Dimmer), 3, 3);
    std::pmr::vector<kui_renderer::Vec2> pts(&base::temp_arena());
    for (const auto& [x, y] : points)
        pts.push_back({float(r.x + r.w / 2.0 + x * r.w / 2.0), float(r.y + r.h / 2.0 - y * r.h / 2.0)});
    if (pts.size() >= 2) {
        const Window* w = current_window(ctx);
        kui_renderer::add_draw_command_on_change(ctx->renderer.draw_list, w ? w->z_index : 0);
        kui_renderer::add_poly_line_aa(&ctx->renderer, pts, st.color(Color_Id::Text), float(std::ceil(st.scale)));
    }
    pop_clip_rect(ctx);
}

void line_graph_1d(Context* ctx, std::span<const double> values) {
    std::pmr::vector<std::pair<double, double>> points(&base::temp_arena());
    points.reserve(values.size());
    const double last = values.size() > 1 ? double(values.size() - 1) : 1.0;
    for (size_t i = 0; i < values.size(); i++) points.emplace_back(2.0 * double(i) / last - 1.0, values[i]);
    line_graph_2d(ctx, points, {0, 0});
}

void key_value_row(Context* ctx, std::string_view key, std::string_view value) {
    push_size(ctx, Size_Id::Spacing_Y, Unit(4));
    push_size(ctx, Size_Id::Padding_X, Unit(0));
    const Unit widths[] = {Unit(70), Unit(120)};
    const Unit heights[] = {Unit(8)};
    layout_row(ctx, widths, heights, true);
    push_color(ctx, Color_Id::Text, ctx->style.color(Color_Id::Text_Dim));
    text_wrapped(ctx, key, Font_Id::Font);
    pop_color(ctx);
    const int32_t w = text_width(value, ctx->style.font(Font_Id::Font));
    const Unit vw[] = {Unit(-std::max(w, 0))};
    layout_row(ctx, vw, {}, false);
    text_wrapped(ctx, value, Font_Id::Font);
    pop_size(ctx);
    pop_size(ctx);
}

}  // namespace kui

namespace kui_graph_timeline {

using kui::Color_Id;
using kui::Rect;

int64_t time_ruler_label_interval(double e) {
    int64_t f = e > 40 ? 1 : 5;
    for (double limit = 10; e < limit && limit > 1e-9; limit /= 2) f *= 2;
    return f;
}

namespace {

int32_t scaled(const kui::Context* ctx, double v) {
    return std::max<int32_t>(1, int32_t(std::round(v * ctx->style.scale)));
}

void subdivide(kui::Context* ctx, const Rect& r, int32_t y0, int32_t t, double x, double width, double d, double step) {
    if (!(width > 80 && step >= 0.005)) return;
    const double mx = x + width / 2;
    const int32_t sh = scaled(ctx, 2);
    kui::draw_rect(ctx, {int32_t(std::trunc(mx)), y0 - sh, t, sh}, ctx->style.color(Color_Id::Text_Dim));
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", d + step);
    kui::draw_text_in_rect(ctx, {int32_t(std::trunc(mx)) - 20 * t, r.y, 40 * t, r.h / 2}, text,
                           ctx->style.color(Color_Id::Text_Dim), kui::Font_Id::Font_Small,
                           kui::Widget_Flag::Align_Center | kui::Widget_Flag::No_Truncate);
    subdivide(ctx, r, y0, t, x, width / 2, d, step / 2);
    subdivide(ctx, r, y0, t, mx, width / 2, d + step, step / 2);
}

}  // namespace

void time_ruler(kui::Context* ctx, double* offset, double* frame_width) {
    const kui::Id id = kui::get_id(ctx, "#timeruler");
    const Rect r = kui::layout_next(ctx);
    kui::widget_interaction(ctx, id, r, 0);
    const double e = *frame_width * ctx->style.scale;
    if (!(e > 0)) return;
    const int64_t f = time_ruler_label_interval(e);
    const int32_t t = scaled(ctx, 1), tall = scaled(ctx, 7), short_h = scaled(ctx, 2);
    const double off = *offset;
    int64_t D = int64_t(std::trunc(off / e));
    double E = std::fabs(off) - std::round(std::fabs(off) / e) * e;
    if (E < 0) E += e;
    double x = r.x - (off < 0 ? -E : E);
    while (D < 0) {
        x += e;
        D += 1;
    }
    const double first_x = x;
    const int32_t y0 = r.y + r.h - t;
    const kui::Style& st = ctx->style;
    while (x < r.x + r.w) {
        if ((e > 6 || D % 5 == 0) && (e > 0.8 || D % f == 0)) {
            const bool is_tall = D % f == 0 || (e >= 5 && D % 5 == 0);
            const int32_t h = is_tall ? tall : short_h;
            kui::draw_rect(ctx, {int32_t(std::trunc(x)), y0 - h, t, h}, st.color(Color_Id::Text_Dim));
        }
        if (D % f == 0) {
            char text[32];
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(D));
            kui::draw_text_in_rect(ctx, {int32_t(std::trunc(x)) - 20 * t, r.y, 40 * t, r.h / 2}, text,
                                   st.color(Color_Id::Text), kui::Font_Id::Font_Small,
                                   kui::Widget_Flag::Align_Center | kui::Widget_Flag::No_Truncate);
        }
        subdivide(ctx, r, y0, t, x, e, double(D), 0.5);
        D += 1;
        x += e;
    }
    kui::draw_rect(ctx, {int32_t(std::trunc(first_x)), y0, r.x + r.w - int32_t(std::trunc(first_x)), t},
                   st.color(Color_Id::Text_Dim));
}

}  // namespace kui_graph_timeline
