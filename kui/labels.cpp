// Text drawing in rectangles, labels and word wrap.
#include "kui/labels.h"

#include <algorithm>
#include <cmath>

#include "kui/draw.h"
#include "kui/strings.h"

namespace kui {

namespace {

int32_t baseline_of(const Context* ctx, const Rect& r, const kui_renderer::Font* font) {
    const double H = font ? font->character_height : 0, L = ctx->style.line_height;
    return r.y + (r.h - int32_t(std::trunc(L * H))) / 2 + int32_t(std::trunc(0.8 * H * L));
}

float measure(kui_renderer::Font* font, std::string_view s) { return font ? kui_renderer::measure_text(font, s) : 0; }

}  // namespace

int32_t draw_text_in_rect(Context* ctx, const Rect& rect, std::string_view text, kui_renderer::Color color,
                          Font_Id font_id, Widget_Flags flags) {
    const Style& st = ctx->style;
    kui_renderer::Font* font = st.font(font_id);
    const int32_t pad = st.size(Size_Id::Padding_X);
    if (font && !(flags & Widget_Flag::No_Truncate) && !text.empty())
        text = kui_renderer::truncate_text_to_width(font, text, rect.w - 2 * pad, &base::temp_arena());
    if (flags & Widget_Flag::Display_Only) color = st.color(Color_Id::Text_Dim);
    const float width = measure(font, text);
    int32_t x = rect.x + pad;
    if (flags & Widget_Flag::Align_Center)
        x = rect.x + rect.w / 2 - int32_t(std::trunc(width * 0.5f));
    else if (flags & Widget_Flag::Align_Right)
        x = rect.x + rect.w - int32_t(std::trunc(width)) - pad;
    kui_renderer::_internal_add_clip_rect(&ctx->renderer,
                                          {float(rect.x), float(rect.y), float(rect.w), float(rect.h)}, true);
    const int32_t drawn = draw_text_raw(ctx, {x, baseline_of(ctx, rect, font)}, text, color, font_id);
    pop_draw_list_clip(ctx);
    return drawn;
}

void label(Context* ctx, std::string_view text) {
    const Rect r = layout_next(ctx);
    draw_text_in_rect(ctx, r, label_display_text(text), ctx->style.color(Color_Id::Text), Font_Id::Font, 0);
}

std::vector<std::string_view> format_to_lines(std::string_view text, kui_renderer::Font* font, int32_t W) {
    std::vector<std::string_view> lines;
    if (text.empty()) return lines;
    size_t line_start = 0, word_start = 0;
    float line_w = 0;
    for (size_t i = 0; i < text.size();) {
        size_t len = 1;
        const char32_t r = decode_rune(text, i, &len);
        if (!is_white_space(r)) {
            i += len;
            continue;
        }
        const size_t word_end = i + len;
        const float ww = measure(font, text.substr(word_start, word_end - word_start));
        line_w += ww;
        if (int32_t(std::trunc(line_w)) > W) {
            lines.push_back(text.substr(line_start, word_start - line_start));
            line_start = word_start;
            line_w = ww;
        }
        if (r == '\n') {
            lines.push_back(text.substr(line_start, word_end - line_start));
            line_start = word_end;
            line_w = 0;
        }
        word_start = word_end;
        i = word_end;
    }
    if (word_start < text.size() || line_start < text.size()) {
        const float rest = measure(font, text.substr(word_start));
        if (int32_t(std::trunc(line_w + rest)) > W && word_start > line_start) {
            lines.push_back(text.substr(line_start, word_start - line_start));
            lines.push_back(text.substr(word_start));
        } else {
            lines.push_back(text.substr(line_start));
        }
    }
    return lines;
}

int32_t text_width(std::string_view text, kui_renderer::Font* font) {
    if (text.find('\n') == std::string_view::npos) return int32_t(measure(font, text));
    float widest = 0;
    size_t start = 0;
    while (true) {
        const size_t end = text.find('\n', start);
        widest = std::max(widest, measure(font, text.substr(start, end == std::string_view::npos ? end : end - start)));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return int32_t(widest + measure(font, "\n"));
}

void text_wrapped(Context* ctx, std::string_view text, Font_Id font_id) {
    const Rect r = layout_next(ctx);
    if (r.w <= 0) return;
    kui_renderer::Font* font = ctx->style.font(font_id);
    const std::vector<std::string_view> lines = format_to_lines(text, font, r.w);
    const double H = font ? font->character_height : 0, L = ctx->style.line_height;
    const int32_t h = int32_t(std::trunc(H * L));
    layout_push_rect(ctx, {r.x, r.y, r.w, h * int32_t(lines.size())});
    layout_next(ctx);
    int32_t y = r.y + int32_t(std::trunc(H * 0.8 * L));
    for (std::string_view line : lines) {
        size_t end = line.size();
        while (end > 0 && is_white_space(char32_t(uint8_t(line[end - 1])))) end--;
        draw_text_raw(ctx, {r.x, y}, line.substr(0, end), ctx->style.color(Color_Id::Text), font_id);
        y += h;
    }
}

void divider(Context* ctx, Color_Id color) {
    const Rect r = layout_next(ctx);
    layout_push_rect(ctx, r);
    const Rect* clip = current_clip(ctx);
    const Rect c = clip ? *clip : Rect{0, 0, 100000, 100000};
    const int32_t x0 = std::max(c.x, 0), x1 = std::min(c.x + c.w, 100000);
    const int32_t y0 = std::max(c.y, r.y), y1 = std::min(c.y + c.h, r.y + r.h);
    draw_rect(ctx, {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)}, ctx->style.color(color));
}

}  // namespace kui
