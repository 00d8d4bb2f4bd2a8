// Text drawing in rectangles, labels and word wrap.
#include "kui/labels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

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

int32_t draw_text_aligned(Context* ctx, Id id, const Rect& rect, std::string_view text, std::string_view icon,
                          kui_renderer::Color color, Font_Id font, Widget_Flags flags);

void label(Context* ctx, std::string_view text, std::string_view icon) {
    const Rect r = layout_next(ctx);
    draw_text_aligned(ctx, 0, r, label_display_text(text), icon, ctx->style.color(Color_Id::Text), Font_Id::Font, 0);
}

void label_with_divider(Context* ctx, std::string_view text, std::span<const Byte_Range> highlights) {
    const Rect r = layout_next(ctx);
    const Style& st = ctx->style;
    const int32_t w = draw_text_highlighted(ctx, r, text, highlights, 0);
    kui_renderer::Font* font = st.font(Font_Id::Font);
    const int32_t x0 = r.x + w + st.size(Size_Id::Padding_X) + int32_t(measure(font, " "));
    if (x0 >= r.x + r.w) return;
    const double H = font ? font->character_height : 0;
    const int32_t y = r.y + int32_t(std::trunc(H * st.line_height)) -
                      std::max<int32_t>(1, int32_t(std::round(st.scale)));
    draw_dashed_line(ctx, {x0, y}, {r.x + r.w, y}, st.color(Color_Id::Dimmer), 1, 2);
}

void value_label(Context* ctx, double value, std::string_view suffix, const char* format) {
    const Rect r = layout_next(ctx);
    const Style& st = ctx->style;
    char text[128];
    std::snprintf(text, sizeof text, format, value);
    const int32_t d = draw_text_in_rect(ctx, r, text, st.color(Color_Id::Text), Font_Id::Font, 0);
    const int32_t space = int32_t(measure(st.font(Font_Id::Font), " "));
    draw_text_in_rect(ctx, {r.x + d + space, r.y, r.w, r.h}, suffix, st.color(Color_Id::Text_Dim), Font_Id::Font, 0);
}

void menu_separator(Context* ctx) {
    const Style& st = ctx->style;
    const Unit heights[] = {Unit(6)};
    layout_row(ctx, {}, std::span<const Unit>(heights), true);
    const Rect r = layout_next(ctx);
    layout_push_rect(ctx, r);
    draw_rect(ctx, r, st.color(Color_Id::Widget));
    const Rect r2 = layout_next(ctx);
    const int32_t div = st.size(Size_Id::Divider);
    draw_rect(ctx, {r2.x, r2.y + (r2.h - div) / 2, r2.w, div}, st.color(Color_Id::Dimmer));
    const Unit normal[] = {Unit(Size_Id::Menu_Item_Height)};
    layout_row(ctx, {}, std::span<const Unit>(normal), true);
}

int busy_indicator_phase(double time) { return int(int64_t(std::trunc(time * 5)) % 3); }

void busy_indicator(Context* ctx, std::string_view text) {
    const Rect r = layout_next(ctx);
    const Style& st = ctx->style;
    const int32_t g = std::max<int32_t>(1, int32_t(std::round(st.scale * 10)));
    const double t = ctx->current_time * 5;
    const int phase = busy_indicator_phase(ctx->current_time);
    const double f = t - std::trunc(t);
    const kui_renderer::Color lit = st.color(Color_Id::Text), dim = st.color(Color_Id::Dimmer);
    for (int i = 0; i < 3; i++) {
        const double o = i == phase ? 1 - f : 0;
        auto mix = [&](uint8_t a, uint8_t b) { return uint8_t(a * o + b * (1 - o)); };
        const kui_renderer::Color c{mix(lit.r, dim.r), mix(lit.g, dim.g), mix(lit.b, dim.b), mix(lit.a, dim.a)};
        draw_icon_named(ctx, {r.x + i * g, r.y, g, r.h}, "animation_curve_point", c);
    }
    draw_text_in_rect(ctx, {r.x + 3 * g, r.y, r.w - 3 * g, r.h}, text, lit, Font_Id::Font, 0);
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
    // An overflowing remainder goes on a line of its own, after the pending
    // line even when that is empty; a text that ends in a line feed ends with
    // an empty line.
    const float rest = measure(font, text.substr(word_start));
    if (int32_t(std::trunc(line_w + rest)) > W) {
        lines.push_back(text.substr(line_start, word_start - line_start));
        lines.push_back(text.substr(word_start));
    } else {
        lines.push_back(text.substr(line_start));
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
        draw_text_raw(ctx, {r.x, y}, trim_trailing_white_space(line), ctx->style.color(Color_Id::Text), font_id);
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
