// One-of-N lists, tab bars, section tab strips and the channel pill.
#include "kui/tabs.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui {

namespace {

using namespace Interaction_Bit;

int32_t scaled_round(const Context* ctx, double v) {
    return std::max<int32_t>(1, int32_t(std::round(v * ctx->style.scale)));
}

Id stored_index_id(Context* ctx) { return get_id(ctx, "#tab_idx"); }

int64_t read_index(Context* ctx, Id id) {
    const Basic b = get_state(ctx, id, Basic(int64_t(0)));
    if (const int64_t* v = std::get_if<int64_t>(&b)) return *v;
    return 0;
}

struct Channel {
    std::string_view letter, name;
    kui_renderer::Color color;
};
constexpr Channel channels[3] = {
    {"R", "Red", {255, 92, 92, 255}},
    {"G", "Green", {63, 191, 52, 255}},
    {"B", "Blue", {8, 137, 255, 255}},
};

}  // namespace

int64_t segmented_choice(Context* ctx, std::string_view label,
                         std::span<const std::span<const Segmented_Choice_Item>> groups, uint16_t* changed) {
    const Id id = push_id_label(ctx, label);
    int64_t index = read_index(ctx, id);
    const Style& st = ctx->style;
    uint16_t flags_out = 0;
    int64_t number = 0;
    for (const std::span<const Segmented_Choice_Item>& group : groups) {
        const int64_t n = int64_t(group.size());
        const int32_t height =
            int32_t(n) * (st.size(Size_Id::Divider) + st.size(Size_Id::Menu_Item_Height));
        const Unit w1[] = {Unit(0)};
        const Unit h1[] = {Unit(-height)};
        layout_row(ctx, w1, h1, true);
        layout_split_rows(ctx, n);
        for (const Segmented_Choice_Item& item : group) {
            push_color(ctx, Color_Id::Widget, st.color(number == index ? Color_Id::Widget_Selected : Color_Id::Widget));
            const std::string_view icon = item.icon == item.label ? std::string_view() : item.icon;
            const Interaction in =
                button(ctx, item.label, icon, Widget_Flag::Clickable | Widget_Flag::Square_Corners);
            pop_color(ctx);
            if (in & Activated) {
                index = number;
                flags_out = 3;
            }
            number++;
        }
        pop_clip_rect(ctx);
    }
    if (changed) *changed = flags_out;
    set_state(ctx, id, Basic(index));
    pop_id(ctx);
    return index;
}

Tab_Bar_Geometry tab_bar_geometry(int32_t u, int32_t t0, int32_t max_tab, int32_t g, int64_t count) {
    int32_t b = (u + g) / (t0 + g);
    b = int32_t(std::clamp<int64_t>(b, 1, std::max<int64_t>(count, 1)));
    const int32_t tw = std::min(u / b - g, std::max(max_tab, t0));
    const int32_t rows = int32_t((count + b - 1) / b);
    return {b, tw, rows};
}

int64_t tab_bar(Context* ctx, std::string_view label, std::span<const std::string_view> labels,
                std::span<const Tab_Bar_Item> decorations, int64_t index, uint16_t* changed) {
    const Style& st = ctx->style;
    const Rect r = layout_next(ctx);
    push_id_label(ctx, label);
    const Id sid = stored_index_id(ctx);
    if (index < 0) index = read_index(ctx, sid);
    const int64_t count = int64_t(labels.size());
    kui_renderer::Font* font = st.font(Font_Id::Font);
    int32_t widest = 0;
    for (std::string_view l : labels) widest = std::max(widest, text_width(label_display_text(l), font));
    const int32_t t0 = std::max(st.size(Size_Id::Min_Tab_Width), widest) + 2 * st.size(Size_Id::Padding_X) +
                       scaled_round(ctx, 24);
    const int32_t g = st.size(Size_Id::Divider);
    const Tab_Bar_Geometry geo = tab_bar_geometry(r.w, t0, st.size(Size_Id::Max_Tab_Width), g, count);
    const int32_t b = geo.per_row, tw = geo.tab_width;
    layout_push_rect(ctx, {r.x, r.y, b * tw + g * (b - 1), geo.rows * r.h + g * (geo.rows - 1)});
    const Rect bar = layout_next(ctx);
    push_clip_rect(ctx, bar, true, Widget_Flag::Square_Corners);
    index = std::min(index, count - 1);
    uint16_t flags_out = 0;
    for (int64_t i = 0; i < count; i++) {
        const Rect tr{r.x + int32_t(i % b) * (tw + g), r.y + int32_t(i / b) * (r.h + g), tw, r.h};
        layout_push_rect(ctx, tr);
        const Rect q = layout_next(ctx);
        const std::string_view text = labels[size_t(i)];
        const Id tid = get_id(ctx, text);
        ctx->last_id = tid;
        constexpr Widget_Flags flags = Widget_Flag::Square_Corners | Widget_Flag::Align_Center;
        const Interaction in = widget_interaction(ctx, tid, q, flags);
        const bool sel = i == index;
        draw_rect(ctx, q, st.color(sel ? Color_Id::Accent_Background : Color_Id::Widget));
        draw_text_in_rect(ctx, q, label_display_text(text), st.color(Color_Id::Text),
                          sel ? Font_Id::Font_Bold : Font_Id::Font, Widget_Flag::Align_Center);
        draw_widget_highlight(ctx, tid, q, flags);
        if (size_t(i) < decorations.size()) {
            const Tab_Bar_Item& d = decorations[size_t(i)];
            if (!d.icon.empty())
                draw_icon_named(ctx, {q.x, q.y, q.h, q.h}, d.icon,
                                st.color(sel ? Color_Id::Text : Color_Id::Dynamic_Accent));
            if (d.count > 0) {
                char buf[32];
                std::snprintf(buf, sizeof buf, "(%lld)", static_cast<long long>(d.count));
                draw_text_in_rect(ctx, q, buf, st.color(sel ? Color_Id::Text : Color_Id::Text_Highlight), Font_Id::Font,
                                  Widget_Flag::Align_Right);
            }
            if (!d.tooltip.empty()) tooltip(ctx, d.tooltip, {}, false, false);
        }
        if (in & Activated) {
            index = i;
            flags_out = 2;
        }
    }
    pop_clip_rect(ctx);
    if (changed) *changed = flags_out;
    set_state(ctx, sid, Basic(index));
    pop_id(ctx);
    return index;
}

void draw_tab_background(Context* ctx, const Rect& sq, int corner, kui_renderer::Color fill,
                         kui_renderer::Color background) {
    const int32_t c = sq.w;
    push_clip_rect(ctx, sq, true, Widget_Flag::Square_Corners);
    const Rect big = corner == 8 ? Rect{sq.x - c, sq.y - c, 2 * c, 2 * c} : Rect{sq.x, sq.y - c, 2 * c, 2 * c};
    draw_rect(ctx, big, background);
    const Window* w = current_window(ctx);
    kui_renderer::add_draw_command_on_change(ctx->renderer.draw_list, w ? w->z_index : 0);
    const kui_renderer::Rounded_Corners corners = kui_renderer::corner_bit(
        corner == 8 ? kui_renderer::Rounded_Corner::Bottom_Right : kui_renderer::Rounded_Corner::Bottom_Left);
    kui_renderer::add_rect_rounded(&ctx->renderer, {float(big.x), float(big.y)}, {float(big.w), float(big.h)}, fill,
                                   1.0f, corners);
    pop_clip_rect(ctx);
}

int64_t section_tab_group(Context* ctx, std::string_view label, std::span<const std::string_view> tabs, int64_t index,
                          uint16_t* changed) {
    const Style& st = ctx->style;
    push_id_label(ctx, label);
    const Id sid = stored_index_id(ctx);
    if (index < 0) index = read_index(ctx, sid);
    push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Small));
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    const int32_t body_h = ctx->layout_stack.back().body.h;
    push_size(ctx, Size_Id::Spacing_X, Unit(1));
    kui_renderer::Font* small = st.font(Font_Id::Font_Small);
    std::vector<Rect> rects;
    rects.reserve(tabs.size());
    for (std::string_view t : tabs) {
        const int32_t w = text_width(label_display_text(t), small) + 2 * st.size(Size_Id::Padding_X);
        const Unit widths[] = {Unit(-w)};
        const Unit heights[] = {Unit(-body_h)};
        layout_row(ctx, widths, heights, false);
        rects.push_back(layout_next(ctx));
    }
    uint16_t flags_out = 0;
    if (index >= 0 && size_t(index) < rects.size()) {
        const int32_t c = st.size(Size_Id::Corner_Radius);
        const Rect& s = rects[size_t(index)];
        const kui_renderer::Color fill = st.color(Color_Id::Section_Header_Background);
        const kui_renderer::Color bg = st.color(Color_Id::Background);
        draw_tab_background(ctx, {s.x - c, s.y + s.h - c, c, c}, 8, fill, bg);
        draw_tab_background(ctx, {s.x + s.w, s.y + s.h - c, c, c}, 7, fill, bg);
    }
    for (size_t i = 0; i < tabs.size(); i++) {
        layout_push_rect(ctx, rects[i]);
        Interaction in = 0;
        if (int64_t(i) == index) {
            push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Small_Bold));
            push_color(ctx, Color_Id::Widget, st.color(Color_Id::Background));
            in = button(ctx, tabs[i], {}, 0x445);
            pop_color(ctx);
            pop_font(ctx);
        } else {
            push_color(ctx, Color_Id::Widget, kui_renderer::Color{0, 0, 0, 0});
            push_color(ctx, Color_Id::Text, st.color(Color_Id::Text_Dim));
            Rect q = layout_next(ctx);
            const int32_t sx = scaled_round(ctx, 1), sy = 2 * scaled_round(ctx, 1);
            q = {q.x + sx, q.y + sy, q.w - 2 * sx, q.h - 2 * sy};
            layout_push_rect(ctx, q);
            in = button(ctx, tabs[i], {}, 0x41);
            pop_color(ctx);
            pop_color(ctx);
        }
        if (in & Activated) {
            index = int64_t(i);
            flags_out = 2;
        }
    }
    pop_size(ctx);
    pop_layout(ctx);
    if (changed) *changed = flags_out;
    pop_font(ctx);
    set_state(ctx, sid, Basic(index));
    pop_id(ctx);
    return index;
}

Interaction channel_selector(Context* ctx, int64_t channel, std::string_view text, bool mirrored) {
    const Style& st = ctx->style;
    push_id_raw(ctx, get_id_int(ctx, channel));
    const Id id = get_id(ctx, "#main");
    ctx->last_id = id;
    const Rect r = layout_next(ctx);
    const Interaction result = widget_interaction(ctx, id, r, 0);
    draw_rect(ctx, r, st.color(Color_Id::Background3));
    layout_push_rect(ctx, r);
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    push_size(ctx, Size_Id::Spacing_X, Unit(0));
    const int64_t ch = std::clamp<int64_t>(channel, 0, 3);
    std::string_view letter = "A";
    std::string_view name = mirrored ? "Alpha" : "Luminance";
    kui_renderer::Color tint = st.color(Color_Id::Text);
    if (ch < 3) {
        letter = channels[ch].letter;
        name = channels[ch].name;
        tint = channels[ch].color;
    }
    if (!text.empty()) name = text;
    Rect name_cell, letter_cell, pin_cell;
    if (mirrored) {
        const Unit widths[] = {Unit(20), Unit(22), Unit(0)};
        layout_row(ctx, widths, {}, true);
        pin_cell = layout_next(ctx);
        letter_cell = layout_next(ctx);
        name_cell = layout_next(ctx);
    } else {
        const Unit widths[] = {Unit(0), Unit(22), Unit(20)};
        layout_row(ctx, widths, {}, true);
        name_cell = layout_next(ctx);
        letter_cell = layout_next(ctx);
        pin_cell = layout_next(ctx);
    }
    draw_text_in_rect(ctx, name_cell, name, st.color(Color_Id::Dimmer), Font_Id::Font,
                      mirrored ? Widget_Flag::Align_Right : 0);
    push_size(ctx, Size_Id::Padding_X, Unit(0));
    draw_text_in_rect(ctx, letter_cell, letter, st.color(Color_Id::Text), Font_Id::Font,
                      Widget_Flag::No_Truncate | (mirrored ? 0 : Widget_Flag::Align_Right));
    pop_size(ctx);
    draw_icon_named(ctx, pin_cell, "pin", tint);
    draw_widget_highlight(ctx, id, r, Widget_Flag::Square_Corners);
    pop_size(ctx);
    pop_layout(ctx);
    ctx->last_rect = r;
    pop_id(ctx);
    return result;
}

}  // namespace kui
