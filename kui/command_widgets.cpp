// Widgets that show or perform commands: the shortcut tooltip, menu items
// and tab-row buttons.
#include <algorithm>
#include <cmath>

#include "kui/labels.h"
#include "kui/shortcuts.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui {

namespace {

int32_t scaled(const Context* ctx, double v) { return std::max<int32_t>(1, int32_t(std::round(v * ctx->style.scale))); }

}  // namespace

void shortcut_key_label(Context* ctx, std::string_view command, std::string_view label) {
    const std::string text = label.empty() ? get_command_label(ctx, command) : std::string(label);
    const std::string keys = command_shortcut_text(&ctx->io.shortcuts, command);
    const bool open = begin_tooltip(ctx, {}, false, false);
    if (!open) return;
    const Style& st = ctx->style;
    kui_renderer::Font* font = st.font(Font_Id::Font);
    push_size(ctx, Size_Id::Padding_X, Unit(0));
    const Unit w1[] = {Unit(-(text_width(text, font) + 2 * st.size(Size_Id::Padding_X)))};
    layout_row(ctx, w1, {}, false);
    draw_text_in_rect(ctx, layout_next(ctx), text, st.color(Color_Id::Text), Font_Id::Font, 0);
    pop_size(ctx);
    push_size(ctx, Size_Id::Padding_X, Unit(2));
    const Unit w2[] = {Unit(-(text_width(keys, font) + 2 * st.size(Size_Id::Padding_X)))};
    layout_row(ctx, w2, {}, false);
    const int32_t m = scaled(ctx, 3);
    const Rect r = layout_next(ctx);
    layout_push_rect(ctx, r);
    kui_renderer::Color cap = st.color(Color_Id::Text);
    cap.a = uint8_t(cap.a * 0.1);
    draw_rect_rounded(ctx, {r.x - m, r.y - m, r.w + 2 * m, r.h + 2 * m}, cap, st.size(Size_Id::Corner_Radius),
                      kui_renderer::All_Corners);
    draw_text_in_rect(ctx, layout_next(ctx), keys, st.color(Color_Id::Text), Font_Id::Font, 0);
    pop_size(ctx);
    end_tooltip(ctx, open);
}

Interaction command_menu_item(Context* ctx, std::string_view command, std::string_view label, std::string_view icon,
                              Widget_Flags flags) {
    const std::string detail = command_shortcut_text(&ctx->io.shortcuts, command);
    const Interaction r = button_with_detail(ctx, label, detail, icon, flags);
    if (r & Interaction_Bit::Pressed) perform_shortcut(ctx, command);
    return r;
}

Interaction tab_button_with_tooltip(Context* ctx, std::string_view label, std::string_view icon,
                                    std::string_view tooltip_text, Widget_Flags flags) {
    const Style& st = ctx->style;
    const Unit fill[] = {Unit(0)};
    const Unit tall[] = {Unit(34)};
    layout_row(ctx, fill, tall, true);
    divider(ctx, Color_Id::Background2);
    Rect r = layout_next(ctx);
    r.x -= scaled(ctx, 4);
    layout_push_rect(ctx, r);
    push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Bold));
    const Interaction result =
        button(ctx, label, icon, flags | Widget_Flag::No_Highlight | Widget_Flag::No_Background);
    if (!tooltip_text.empty()) {
        const Rect saved = ctx->last_rect;
        ctx->last_rect.w = scaled(ctx, 200);
        tooltip(ctx, tooltip_text, "", false, false);
        ctx->last_rect = saved;
    }
    pop_font(ctx);
    const Unit normal[] = {Unit(Size_Id::Height)};
    layout_row(ctx, fill, normal, true);
    return result;
}

}  // namespace kui
