// Colour swatches: each owns a picker window named "Color Picker" in its own
// id scope and calls the picker every frame.
#include <algorithm>
#include <cmath>

#include "kui/color_convert.h"
#include "kui/colorpicker.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/widgets.h"

namespace kui {

namespace {

using kui_renderer::Color;

Color opaque_bytes(const double* c) { return {channel_byte(c[0]), channel_byte(c[1]), channel_byte(c[2]), 255}; }

struct Swatch {
    Id id;
    Rect r;
};

// The swatch's id, rectangle and click; a click opens (never closes) its
// picker at the mouse. The swatch's id stays pushed.
Swatch begin_swatch(Context* ctx, std::string_view label, Widget_Flags flags) {
    const Id id = get_id(ctx, label);
    ctx->last_id = id;
    const Rect r = layout_next(ctx);
    const Interaction in = widget_interaction(ctx, id, r, flags);
    push_id_raw(ctx, id);
    if (in & Interaction_Bit::Clicked) {
        const Id picker = get_id(ctx, "Color Picker");
        ctx->last_id = picker;
        open_popup_at_mouse(ctx, picker);
    }
    return {id, r};
}

}  // namespace

Color_Picker_Result color_picker_popup(Context* ctx, std::string_view label, double* color,
                                       Color_Picker_Presets* lists) {
    const Swatch sw = begin_swatch(ctx, label, Widget_Flag::Clickable);
    draw_rect_rounded(ctx, sw.r, opaque_bytes(color), ctx->style.size(Size_Id::Corner_Radius),
                      kui_renderer::All_Corners);
    draw_widget_highlight(ctx, sw.id, sw.r, Widget_Flag::Clickable);
    const Color_Picker_Result result = color_picker_window_alpha(ctx, "Color Picker", color, nullptr, lists);
    pop_id(ctx);
    return result;
}

Color_Picker_Result color_button(Context* ctx, std::string_view label, double* color, Color_Picker_Presets* lists,
                                 Widget_Flags flags) {
    const Style& st = ctx->style;
    const Swatch sw = begin_swatch(ctx, label, flags);
    const Rect& r = sw.r;
    int32_t rho = 0;
    if (!(flags & Widget_Flag::Square_Corners))
        rho = st.size((flags & Widget_Flag::Large_Radius) ? Size_Id::Corner_Radius2 : Size_Id::Corner_Radius);
    const int32_t half = r.w / 2;
    const Rect P{r.x + half, r.y, r.w - half, r.h};
    using kui_renderer::corner_bit;
    using kui_renderer::Rounded_Corner;
    draw_rect_rounded(ctx, {r.x, r.y, half, r.h}, opaque_bytes(color), rho,
                      corner_bit(Rounded_Corner::Top_Left) | corner_bit(Rounded_Corner::Bottom_Left));
    // The right half: the checker (one pixel short of the edge) under the
    // colour with its alpha.
    const Window* win = current_window(ctx);
    kui_renderer::add_draw_command_on_change(ctx->renderer.draw_list, win ? win->z_index : 0);
    const int32_t m = std::min(P.w, P.h);
    const float rounding = m > 0 ? 2.0f * float(rho) / float(m) : 0.0f;
    const kui_renderer::Rounded_Corners right =
        corner_bit(Rounded_Corner::Top_Right) | corner_bit(Rounded_Corner::Bottom_Right);
    auto& clips = ctx->renderer.draw_list->clip_rect_stack;
    kui_renderer::_internal_add_clip_rect_rounded(&ctx->renderer, {float(P.x), float(P.y), float(P.w - 1), float(P.h)},
                                                  rounding, right, true);
    draw_alpha_checker(&ctx->renderer, float(P.x), float(P.y), float(P.w), float(P.h), float(r.h) / 3);
    clips.pop_back();
    kui_renderer::_internal_add_clip_rect_rounded(&ctx->renderer, {float(P.x), float(P.y), float(P.w), float(P.h)},
                                                  rounding, right, true);
    draw_rect(ctx, P, {channel_byte(color[0]), channel_byte(color[1]), channel_byte(color[2]), channel_byte(color[3])});
    clips.pop_back();
    // The black divider between the halves, one scaled pixel wide.
    const float t = float(std::max(st.scale, 1.0));
    if (r.h >= 0.5f) {
        const float x = float(P.x), y0 = float(r.y), y1 = float(r.y + r.h);
        const Color black{0, 0, 0, 255};
        kui_renderer::add_vertex_quad(&ctx->renderer,
                                      {kui_renderer::Vec2{x - t / 2, y0}, kui_renderer::Vec2{x - t / 2, y1},
                                       kui_renderer::Vec2{x + t / 2, y0}, kui_renderer::Vec2{x + t / 2, y1}},
                                      {black, black, black, black});
    }
    draw_widget_highlight(ctx, sw.id, r, flags);
    double alpha = color[3];
    const Color_Picker_Result result = color_picker_window_alpha(ctx, "Color Picker", color, &alpha, lists);
    color[3] = alpha;
    pop_id(ctx);
    return result;
}

void checkbox_color_picker(Context* ctx, std::string_view label, bool* enabled, double* color) {
    const Style& st = ctx->style;
    const Rect r = layout_next(ctx);
    layout_push_rect(ctx, r);
    push_id_raw(ctx, Id(reinterpret_cast<uintptr_t>(enabled)));
    draw_rect_rounded(ctx, r, st.color(Color_Id::Widget), 0, 0);
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    layout_row(ctx, {Unit(0), Unit(75), Unit(75)}, {Unit(0)}, true);
    draw_text_in_rect(ctx, layout_next(ctx), label_display_text(label), st.color(Color_Id::Text_Dim), Font_Id::Font, 0);
    checkbox(ctx, "##checkboxpicker", enabled, {}, {}, Widget_Flag::Clickable);
    push_id_raw(ctx, 1);
    color_picker_popup(ctx, label, color, nullptr);
    pop_layout(ctx);
    pop_id(ctx);
    pop_id(ctx);
}

}  // namespace kui
