// Formatted text: the markup parser, the word-flowing drawer, link text and
// the link document.
#include "kui/formatted_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kui/draw.h"
#include "kui/hex_digit.h"
#include "kui/labels.h"
#include "kui/link_target.h"

namespace kui {

namespace {

std::string_view trim(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

int32_t scaled_px(const Context* ctx, double v) {
    return std::max<int32_t>(1, int32_t(std::round(v * ctx->style.scale)));
}

void emit_text(Formatted_Text_Parser* p, size_t from, size_t to) {
    if (to > from) p->items.emplace_back(p->text.substr(from, to - from));
}

// The raw content of a block from the read position to its matching brace
// (braces nest); the read position moves past that brace.
std::string_view raw_content(Formatted_Text_Parser* p) {
    const std::string_view t = p->text;
    int depth = 0;
    for (size_t i = p->pos; i < t.size(); i++) {
        if (t[i] == '{') {
            depth++;
        } else if (t[i] == '}') {
            if (depth == 0) {
                const std::string_view content = t.substr(p->pos, i - p->pos);
                p->pos = i + 1;
                return content;
            }
            depth--;
        }
    }
    const std::string_view content = t.substr(p->pos);
    p->pos = t.size();
    return content;
}

// Hexadecimal digits up to the first that is not one.
uint32_t read_hex(std::string_view s) {
    uint32_t v = 0;
    for (char c : s) {
        const int d = hex_digit(c);
        if (d < 0) break;
        v = v << 4 | uint32_t(d);
    }
    return v;
}

void block_with_font(Context* ctx, Formatted_Text_Parser* p, kui_renderer::Font* font) {
    kui_renderer::Font* kept = p->font;
    p->items.emplace_back(font);
    p->font = font;
    process_block(ctx, p);
    p->items.emplace_back(kept);
    p->font = kept;
}

void block_with_color(Context* ctx, Formatted_Text_Parser* p, kui_renderer::Color color) {
    const kui_renderer::Color kept = p->color;
    p->items.emplace_back(color);
    p->color = color;
    process_block(ctx, p);
    p->items.emplace_back(kept);
    p->color = kept;
}

void new_line(const Context* ctx, Formatted_Text_State* s) {
    const float H = s->font ? s->font->character_height : 0;
    s->offset[0] = 0;
    s->offset[1] += int32_t(std::trunc(H * ctx->style.line_height));
    s->baseline = H;
}

}  // namespace

void process_block(Context* ctx, Formatted_Text_Parser* p) {
    const Style& st = ctx->style;
    const std::string_view t = p->text;
    size_t run = p->pos;
    int depth = 0;
    size_t i = p->pos;
    while (i < t.size()) {
        const char c = t[i];
        if (c == '{') {
            depth++;
        } else if (c == '}') {
            if (depth == 0) {
                emit_text(p, run, i);
                p->pos = i + 1;
                return;
            }
            depth--;
        } else if (c == '$') {
            const size_t brace = t.find('{', i + 1);
            if (brace != std::string_view::npos) {
                const size_t eq = t.substr(0, brace).find('=', i + 1);
                const bool has_arg = eq != std::string_view::npos;
                const std::string_view tag = trim(t.substr(i + 1, (has_arg ? eq : brace) - i - 1));
                const std::string_view arg = has_arg ? trim(t.substr(eq + 1, brace - eq - 1)) : std::string_view();
                emit_text(p, run, i);
                p->pos = brace + 1;
                if (tag == "b" || tag == "bold") {
                    block_with_font(ctx, p, st.font(Font_Id::Font_Bold));
                } else if (tag == "h1") {
                    block_with_font(ctx, p, st.font(Font_Id::Font_Huge));
                } else if (tag == "h2") {
                    block_with_font(ctx, p, st.font(Font_Id::Font_Large));
                } else if (tag == "h3") {
                    block_with_font(ctx, p, st.font(Font_Id::Font2));
                } else if (tag == "dim") {
                    block_with_color(ctx, p, st.color(Color_Id::Text_Dim));
                } else if (tag == "dimmer") {
                    block_with_color(ctx, p, st.color(Color_Id::Dimmer));
                } else if (tag == "color" && arg.size() >= 7) {
                    const uint32_t v = read_hex(arg.substr(1));
                    block_with_color(ctx, p,
                                     {uint8_t(v >> 16 & 255), uint8_t(v >> 8 & 255), uint8_t(v & 255), 255});
                } else if (tag == "code") {
                    p->items.emplace_back(st.font(Font_Id::Font_Mono));
                    p->items.emplace_back(Formatted_Text_Non_Breaking{raw_content(p)});
                    p->items.emplace_back(p->font);
                } else if (tag == "nb") {
                    p->items.emplace_back(Formatted_Text_Non_Breaking{raw_content(p)});
                } else if (tag == "link") {
                    p->items.emplace_back(Formatted_Text_Link{raw_content(p), arg});
                } else {
                    process_block(ctx, p);
                }
                run = p->pos;
                i = p->pos;
                continue;
            }
        }
        i++;
    }
    emit_text(p, run, t.size());
    p->pos = t.size();
}

std::pmr::vector<Formatted_Text_Item> parse_formatted_text(Context* ctx, std::string_view text) {
    Formatted_Text_Parser p{std::pmr::vector<Formatted_Text_Item>(&base::temp_arena()), text, 0,
                            ctx->style.font(Font_Id::Font), ctx->style.color(Color_Id::Text)};
    // A stray closing brace at the top ends a block there; the rest goes on.
    while (p.pos < text.size()) process_block(ctx, &p);
    return std::move(p.items);
}

void draw_formatted_word(Context* ctx, Formatted_Text_State* s, const Rect& r, std::string_view word) {
    if (word.empty()) return;
    const int32_t w = text_width(word, s->font);
    if (s->offset[0] + w > r.w) new_line(ctx, s);
    const int32_t x0 = s->offset[0];
    push_font(ctx, Font_Id::Font, s->font);
    draw_text_raw(ctx, {r.x + s->offset[0], r.y + s->offset[1] + int32_t(s->baseline)}, word, s->color, Font_Id::Font);
    pop_font(ctx);
    s->offset[0] += w;
    const float H = s->font ? s->font->character_height : 0;
    if (s->callback) s->callback(ctx, s, {r.x + x0, r.y + s->offset[1], w, int32_t(H)});
    s->max_y = int32_t(std::trunc(H)) + s->offset[1];
}

void draw_formatted_items(Context* ctx, std::span<const Formatted_Text_Item> items) {
    const Style& st = ctx->style;
    const Rect r = layout_next(ctx);
    layout_push_rect(ctx, r);
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    const Window* win = current_window(ctx);
    kui_renderer::add_draw_command_on_change(ctx->renderer.draw_list, win ? win->z_index : 0);
    Formatted_Text_State s;
    s.color = st.color(Color_Id::Text);
    s.font = st.font(Font_Id::Font);
    s.baseline = s.font ? s.font->character_height : 0;
    for (const Formatted_Text_Item& item : items) {
        if (const std::string_view* text = std::get_if<std::string_view>(&item)) {
            size_t start = 0;
            while (start < text->size()) {
                size_t end = text->find(' ', start);
                end = end == std::string_view::npos ? text->size() : end + 1;
                const std::string_view word = text->substr(start, end - start);
                size_t piece = 0;
                bool first = true;
                while (true) {
                    const size_t lf = word.find('\n', piece);
                    if (!first) new_line(ctx, &s);
                    first = false;
                    draw_formatted_word(ctx, &s, r, word.substr(piece, lf == std::string_view::npos ? lf : lf - piece));
                    if (lf == std::string_view::npos) break;
                    piece = lf + 1;
                }
                start = end;
            }
        } else if (const auto* nb = std::get_if<Formatted_Text_Non_Breaking>(&item)) {
            draw_formatted_word(ctx, &s, r, nb->text);
        } else if (const auto* link = std::get_if<Formatted_Text_Link>(&item)) {
            const Formatted_Text_State kept = s;
            s.color = st.color(Color_Id::Accent);
            s.user_ptr = const_cast<Formatted_Text_Link*>(link);
            s.callback = formatted_text_link_action;
            draw_formatted_word(ctx, &s, r, link->text);
            s.color = kept.color;
            s.user_ptr = kept.user_ptr;
            s.callback = kept.callback;
        } else if (const auto* font = std::get_if<kui_renderer::Font*>(&item)) {
            s.font = *font;
        } else if (const auto* color = std::get_if<kui_renderer::Color>(&item)) {
            s.color = *color;
        } else if (const auto* value = std::get_if<uint64_t>(&item)) {
            s.user_int = *value;
        } else if (void* const* ptr = std::get_if<void*>(&item)) {
            s.user_ptr = *ptr;
        } else if (const auto* cb = std::get_if<Formatted_Text_Callback>(&item)) {
            s.callback = *cb;
        } else if (const auto* box = std::get_if<Formatted_Text_Box>(&item)) {
            const int32_t w = unit_to_pixels(ctx, box->width), h = unit_to_pixels(ctx, box->height);
            if (s.offset[0] + w > r.w) new_line(ctx, &s);
            kui_renderer::Font* base = st.font(Font_Id::Font);
            const double H = base ? base->character_height : 0, L = st.line_height;
            const int32_t y = r.y + s.offset[1] + int32_t(std::trunc(s.baseline)) - (h - int32_t(std::trunc(L * H))) / 2 -
                              int32_t(std::trunc(0.8 * H * L));
            if (s.callback) s.callback(ctx, &s, {r.x + s.offset[0], y, w, h});
            s.offset[0] += w + text_width(" ", s.font);
        }
    }
    layout_push_rect(ctx, {r.x, r.y, r.w, s.max_y});
    layout_next(ctx);
    pop_layout(ctx);
    link_confirmation(ctx);
}

void draw_formatted_text(Context* ctx, std::string_view text) {
    const std::pmr::vector<Formatted_Text_Item> items = parse_formatted_text(ctx, text);
    draw_formatted_items(ctx, items);
}

void formatted_text_link_action(Context* ctx, Formatted_Text_State* s, const Rect& wr) {
    const int32_t t = scaled_px(ctx, 1);
    layout_push_rect(ctx, {wr.x, wr.y, wr.w, wr.h + 3 * t});
    push_id_raw(ctx, get_id_int(ctx, int64_t(wr.x) + int64_t(wr.y) * 100000));
    const Id id = get_id(ctx, "#link");
    ctx->last_id = id;
    const Rect r = layout_next(ctx);
    const Interaction in = widget_interaction(ctx, id, r, Widget_Flag::Clickable);
    if (ctx->hover_id == id || ctx->active_id == id) draw_rect(ctx, {wr.x, wr.y + wr.h + 2 * t, wr.w, t}, s->color);
    if ((in & Interaction_Bit::Clicked) && s->user_ptr) {
        const auto* link = static_cast<const Formatted_Text_Link*>(s->user_ptr);
        follow_link(ctx, link->url, false);
    }
    pop_id(ctx);
}

std::string formatted_text_link(Context* ctx, std::string_view text) {
    const Style& st = ctx->style;
    std::string result;
    size_t start = 0;
    int line_index = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(start, end - start);
        const size_t first = line.find_first_not_of(" \t");
        const std::string_view lead = first == std::string_view::npos ? std::string_view() : line.substr(first);
        const auto starts = [](std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; };
        if (starts(line, "# ")) {
            text_wrapped(ctx, line.substr(2), Font_Id::Font_Huge);
        } else if (starts(line, "## ")) {
            text_wrapped(ctx, line.substr(3), Font_Id::Font_Large);
        } else if (starts(line, "### ")) {
            text_wrapped(ctx, line.substr(4), Font_Id::Font2_Bold);
        } else if (starts(lead, "- ")) {
            const size_t d = first;
            begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
            push_size(ctx, Size_Id::Spacing_X, Unit(0));
            const Unit widths[] = {Unit(22 * int32_t(d / 2) + 1), Unit(16), Unit(0)};
            layout_row(ctx, widths, {}, true);
            layout_next(ctx);
            text_wrapped(ctx, " \xE2\x80\xA2", Font_Id::Font2);
            text_wrapped(ctx, lead.substr(2), Font_Id::Font2);
            pop_size(ctx);
            pop_layout(ctx);
        } else if (starts(line, "---")) {
            const Rect r = layout_next(ctx);
            const int32_t div = st.size(Size_Id::Divider);
            draw_rect(ctx, {r.x, r.y + (r.h - div) / 2, r.w, div}, st.color(Color_Id::Dimmer));
        } else if (starts(line, "http://") || starts(line, "https://") || starts(line, "project://") ||
                   starts(line, "shortcut://")) {
            const std::string_view whole = trim(line);
            const size_t split = whole.find("##");
            const std::string_view target = split == std::string_view::npos ? whole : whole.substr(0, split);
            const std::string_view shown = split == std::string_view::npos ? whole : whole.substr(split + 2);
            push_color(ctx, Color_Id::Text, st.color(Color_Id::Accent));
            text_wrapped(ctx, shown, Font_Id::Font2);
            pop_color(ctx);
            char name[32];
            std::snprintf(name, sizeof name, "#link:%d", line_index);
            const Id id = get_id(ctx, name);
            const Rect lr = ctx->last_rect;
            const Interaction in = widget_interaction(ctx, id, lr, Widget_Flag::Clickable);
            if (ctx->hover_id == id || ctx->active_id == id) {
                const int32_t t = scaled_px(ctx, 1);
                draw_rect(ctx, {lr.x, lr.y + lr.h - t, text_width(shown, st.font(Font_Id::Font2)), t},
                          st.color(Color_Id::Accent));
            }
            if (in & Interaction_Bit::Clicked) {
                if (follow_link(ctx, target, true) == Link_Outcome::Project)
                    result = std::string(parse_link_target(target).rest);
            }
        } else {
            text_wrapped(ctx, line, Font_Id::Font2);
        }
        line_index++;
        start = end + 1;
    }
    link_confirmation(ctx);
    return result;
}

}  // namespace kui
