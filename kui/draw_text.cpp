// Text drawing at the context level: baselines in the style fonts, and
// labels with highlighted byte ranges.
#include <algorithm>
#include <cmath>

#include "kui/draw.h"

namespace kui {

int32_t draw_text_raw(Context* ctx, Point baseline, std::string_view text, kui_renderer::Color color, Font_Id font_id) {
    const Window* w = current_window(ctx);
    kui_renderer::add_draw_command_on_change(ctx->renderer.draw_list, w ? w->z_index : 0);
    kui_renderer::Font* font = ctx->style.font(font_id);
    if (!font) return 0;
    const float width = kui_renderer::add_text(&ctx->renderer, font, {float(baseline[0]), float(baseline[1])}, text, color);
    if (ctx->lookup.active) {
        const int32_t h = int32_t(font->character_height);
        lookup_push_item(ctx, {Lookup_Item_Type::Text, Rect{baseline[0], baseline[1] - h, int32_t(width), h}, 0,
                               std::string(text)});
    }
    return int32_t(width);
}

int32_t draw_text_highlighted(Context* ctx, const Rect& rect, std::string_view text, std::span<const Byte_Range> ranges,
                              Widget_Flags flags) {
    const Style& st = ctx->style;
    push_color(ctx, Color_Id::Text, st.color((flags & Widget_Flag::Display_Only) ? Color_Id::Text_Dim : Color_Id::Text));
    kui_renderer::Font* font = st.font(Font_Id::Font);
    const int32_t pad = st.size(Size_Id::Padding_X);
    if (font && !(flags & Widget_Flag::No_Truncate) && !text.empty())
        text = kui_renderer::truncate_text_to_width(font, text, rect.w - 2 * pad, &base::temp_arena());
    kui_renderer::_internal_add_clip_rect(&ctx->renderer,
                                          {float(rect.x), float(rect.y), float(rect.w), float(rect.h)}, true);
    const float W = font ? kui_renderer::measure_text(font, text) : 0;
    int32_t x;
    if (flags & Widget_Flag::Align_Center)
        x = rect.w / 2 - int32_t(std::trunc(W / 2));
    else if (flags & Widget_Flag::Align_Right)
        x = rect.w - int32_t(std::trunc(W)) - pad;
    else
        x = pad;
    x += rect.x;
    const double H = font ? font->character_height : 0;
    const int32_t y = rect.y + (rect.h - int32_t(std::trunc(st.line_height * H))) / 2 +
                      int32_t(std::trunc(0.8 * H * st.line_height));
    int32_t pen = x;
    if (ranges.empty()) {
        pen += draw_text_raw(ctx, {pen, y}, text, st.color(Color_Id::Text), Font_Id::Font);
    } else {
        size_t offset = 0;
        for (const Byte_Range& r : ranges) {
            const size_t start = size_t(std::clamp<int64_t>(r.start, 0, int64_t(text.size())));
            const size_t end = size_t(std::clamp<int64_t>(r.end, int64_t(start), int64_t(text.size())));
            if (start > offset)
                pen += draw_text_raw(ctx, {pen, y}, text.substr(offset, start - offset), st.color(Color_Id::Text),
                                     Font_Id::Font);
            if (end > start)
                pen += draw_text_raw(ctx, {pen, y}, text.substr(start, end - start),
                                     st.color(Color_Id::Text_Highlight), Font_Id::Font_Bold);
            offset = std::max(offset, end);
        }
        if (offset < text.size())
            pen += draw_text_raw(ctx, {pen, y}, text.substr(offset), st.color(Color_Id::Text), Font_Id::Font);
    }
    pop_draw_list_clip(ctx);
    pop_color(ctx);
    return pen - x;
}

void layout_row_fit_strings(Context* ctx, std::span<const std::string_view> labels, bool wrap, int32_t extra) {
    kui_renderer::Font* font = ctx->style.font(Font_Id::Font);
    float widest = 0;
    for (std::string_view label : labels)
        if (font) widest = std::max(widest, kui_renderer::measure_text(font, label));
    const int32_t w = int32_t(widest) + extra + 2 * ctx->style.size(Size_Id::Padding_X);
    const Layout& l = ctx->layout_stack.back();
    const Rect& last = ctx->last_rect;
    const bool new_row = wrap && last.x + last.w + ctx->style.size(Size_Id::Spacing_X) + w >= l.body.x + l.body.w;
    const Unit widths[] = {Unit(-w)};
    layout_row(ctx, widths, {}, new_row);
}

}  // namespace kui
