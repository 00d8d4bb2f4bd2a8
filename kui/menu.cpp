// Dropdowns, their lists and rows, the enumeration and stepper dropdowns, the
// compact popup button and the submenu row.
#include "kui/menu.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kui/draw.h"
#include "kui/strings.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui {

namespace {

using namespace Interaction_Bit;

void close_popups_on_stack(Context* ctx) {
    for (Window* w : ctx->window_stack)
        if (w->popup) w->open = false;
}

// The row takes the hover at once while the mouse is over it inside the
// clip, without waiting for the next frame.
void claim_hover_now(Context* ctx, Id id, const Rect& r) {
    const Rect* clip = current_clip(ctx);
    if (current_window(ctx) != ctx->hover_window || !point_in_rect(ctx->io.mouse_pos, r)) return;
    if (clip && !point_in_rect(ctx->io.mouse_pos, *clip)) return;
    if (ctx->widget_counter >= ctx->hover_priority) {
        ctx->hover_id = id;
        ctx->hover_priority = ctx->widget_counter;
        ctx->updated_hover = true;
        note_hovered_rect(ctx, id, r);
    }
}

bool letter_or_digit_typed(const Io& io) {
    for (int k = int(Key::A); k <= int(Key::Key_0); k++)
        if (io.key_pressed.has(Key(k))) return true;
    return false;
}

struct Match_Row {
    std::string_view label;
    std::pmr::vector<Match_Range> ranges;
    int item_index;
    int score;
};

// The search field of an open list: the state is made on the first typed
// key and the field shows from then on, hidden again each time the list
// opens. Null when there is no field; else the field's result in *bits.
Dropdown_Search_State* dropdown_search_box(Context* ctx, Window* popup, Interaction* bits) {
    ctx->modal_window_active = true;
    const bool typed = letter_or_digit_typed(ctx->io);
    const Id sid = get_id(ctx, "#dropdown_searchbox_state");
    if (!typed && !state_object_pointer(ctx, sid)) return nullptr;
    Dropdown_Search_State* s = get_state_object_by_id<Dropdown_Search_State>(ctx, sid).first;
    if (popup->open_time == ctx->current_time) s->hidden = true;
    const Id box = get_id_ptr(ctx, s);
    if (typed) {
        s->hidden = false;
        ctx->active_id = box;
        ctx->updated_active = true;
    } else if (s->hidden) {
        return nullptr;
    }
    *bits = textbox_raw(ctx, box, layout_next(ctx), &s->text, "Search",
                        Widget_Flag::Search_Icon | Widget_Flag::Clear_Button | Widget_Flag::Commit_On_Change |
                            Widget_Flag::Round_Top_Only);
    return s;
}

int keyboard_step(const Io& io) {
    if (io.modifiers != 0) return 0;
    return (io.key_pressed.has(Key::Down) ? 1 : 0) - (io.key_pressed.has(Key::Up) ? 1 : 0);
}

}  // namespace

Dropdown_Result dropdown_with_text(Context* ctx, std::string_view label, int* index,
                                   std::span<const std::string_view> items, std::string_view shown,
                                   const Unit& min_width, Widget_Flags flags) {
    const Id id = get_id(ctx, label);
    ctx->last_id = id;
    push_id_raw(ctx, id);
    if (dropdown_button(ctx, shown, {}, true, flags) & Pressed) toggle_popup(ctx, "#dropdown");
    const Dropdown_Result result = dropdown_menu_items(ctx, "#dropdown", index, items, min_width);
    pop_id(ctx);
    return result;
}

Interaction dropdown_button(Context* ctx, std::string_view text, std::string_view icon, bool arrow,
                            Widget_Flags flags) {
    const Id id = get_id(ctx, text);
    ctx->last_id = id;
    const Rect r = layout_next(ctx);
    Interaction bits = widget_interaction(ctx, id, r, flags);
    if ((bits & Activated) && ctx->io.mouse_pressed == bit(Mouse_Button::Left)) bits |= Pressed;
    const Style& st = ctx->style;
    if (!(flags & Widget_Flag::No_Background))
        draw_rect_rounded(ctx, r, st.color(Color_Id::Widget), corner_radius_from_flags(ctx, flags),
                          corners_from_flags(flags));
    Rect tr = r;
    if (arrow) {
        tr.w -= r.h;
        draw_icon(ctx, id, {r.x + r.w - r.h, r.y, r.h, r.h}, "scroll_down", flags);
    }
    draw_text_aligned(ctx, id, tr, label_display_text(text), icon, st.color(Color_Id::Text), Font_Id::Font, flags);
    draw_widget_highlight(ctx, id, r, flags);
    return bits;
}

Dropdown_Result dropdown(Context* ctx, std::string_view label, int* index, std::span<const std::string_view> items,
                         const Unit& min_width, Widget_Flags flags) {
    // An index outside the items (a damaged value) shows a neutral text.
    const bool known = *index >= 0 && size_t(*index) < items.size();
    return dropdown_with_text(ctx, label, index, items, known ? items[size_t(*index)] : "Unknown", min_width, flags);
}

Dropdown_Result dropdown_menu_items(Context* ctx, std::string_view popup, int* index,
                                    std::span<const std::string_view> items, const Unit& min_width) {
    if (!begin_popup(ctx, popup, min_width)) return 0;
    Window* w = current_window(ctx);
    Interaction box_bits = 0;
    Dropdown_Search_State* search = dropdown_search_box(ctx, w, &box_bits);
    const int step = keyboard_step(ctx->io);
    Dropdown_Result result = 0;
    const int count = int(items.size());
    if (search) {
        base::Allocator* temp = &base::temp_arena();
        std::vector<Match_Row> rows;
        for (int j = 0; j < count; j++) {
            Fuzzy_Match_Result m = fuzzy_match(items[size_t(j)], search->text, temp);
            if (m.matched) rows.push_back({items[size_t(j)], std::move(m.ranges), j, m.score});
        }
        std::sort(rows.begin(), rows.end(), [](const Match_Row& a, const Match_Row& b) { return a.score > b.score; });
        if (!rows.empty() && (box_bits & Interaction_Bit::Changed)) *index = rows[0].item_index;
        for (const Match_Row& row : rows) result |= dropdown_menu_item(ctx, row.label, row.item_index, index, row.ranges);
        if (step != 0 && !rows.empty()) {
            int pos = 0;
            for (size_t k = 0; k < rows.size(); k++)
                if (rows[k].item_index == *index) pos = int(k);
            pos += step;
            if (pos < 0) pos = int(rows.size()) - 1;
            if (pos >= int(rows.size())) pos = 0;
            *index = rows[size_t(pos)].item_index;
        }
        if (box_bits & Interaction_Bit::Submitted) close_popups_on_stack(ctx);
    } else {
        for (int j = 0; j < count; j++) result |= dropdown_menu_item(ctx, items[size_t(j)], j, index, {});
        if (step != 0 && count > 0) {
            int next = *index + step;
            if (next < 0) next = count - 1;
            if (next >= count) next = 0;
            *index = next;
        }
    }
    end_popup(ctx);
    return result;
}

Dropdown_Result dropdown_menu_item(Context* ctx, std::string_view label, int item_index, int* index,
                                   std::span<const Match_Range> ranges) {
    constexpr Widget_Flags flags = Widget_Flag::Clickable | Widget_Flag::Square_Corners;
    const Style& st = ctx->style;
    const bool filtered = !ranges.empty();
    bool chosen = false;
    if (filtered) {
        const Id id = get_id(ctx, label);
        ctx->last_id = id;
        const Rect r = layout_next(ctx);
        if (widget_interaction(ctx, id, r, flags) & Clicked) {
            close_popups_on_stack(ctx);
            chosen = true;
        }
        draw_rect(ctx, r, st.color(ctx->hover_id == id ? Color_Id::Selected : Color_Id::Widget));
        draw_text_highlighted(ctx, r, label_display_text(label), ranges, 0);
        draw_widget_highlight(ctx, id, r, flags);
    } else {
        chosen = button_with_detail(ctx, label, {}, {}, flags) & Pressed;
    }
    const Io& io = ctx->io;
    if (item_index == *index && (filtered || io.last_key_press_time > io.last_mouse_press_time))
        draw_rect(ctx, ctx->last_rect, st.color(Color_Id::Widget_Highlight));
    if (!chosen) return 0;
    const int old = *index;
    *index = item_index;
    return old == item_index ? Dropdown_Bit::Chosen : Dropdown_Bit::Chosen | Dropdown_Bit::Changed;
}

void dropdown_multi_placeholder(Context* ctx, std::string_view popup) {
    // The button takes the selection's colour, half see-through.
    kui_renderer::Color c = ctx->style.color(Color_Id::Selected);
    c.a = uint8_t(c.a * 0.5);
    push_color(ctx, Color_Id::Widget, c);
    if (dropdown_button(ctx, "Multi", {}, true, Widget_Flag::Clickable) & Pressed) toggle_popup(ctx, popup);
    pop_color(ctx);
}

Dropdown_Result dropdown_enum_raw(Context* ctx, std::string_view label, void* value, base::Type_Id type,
                                  const Unit& min_width, Widget_Flags flags) {
    const std::span<const base::Enum_Value_Info> values = type->values;
    std::vector<std::string> titles;
    titles.reserve(values.size());
    for (const base::Enum_Value_Info& v : values) titles.push_back(identifier_to_title(v.name));
    const std::vector<std::string_view> names(titles.begin(), titles.end());
    int64_t v = 0;
    base::read_integer(value, type, &v);
    int index = -1;
    for (size_t k = 0; k < values.size(); k++)
        if (values[k].value == v) index = int(k);
    const int before = index;
    const Dropdown_Result r =
        dropdown_with_text(ctx, label, &index, names, index >= 0 ? names[size_t(index)] : "Unknown", min_width, flags);
    if (index != before && index >= 0 && index < int(values.size()))
        base::write_integer(value, type, values[size_t(index)].value);
    return r;
}

Dropdown_Result preset_stepper_dropdown(Context* ctx, std::string_view label, int* index,
                                        std::span<const std::string_view> items) {
    const Id id = get_id(ctx, label);
    ctx->last_id = id;
    push_id_raw(ctx, id);
    const Rect r = layout_next(ctx);
    const int32_t s = ctx->style.size(Size_Id::Height);
    const int count = int(items.size());
    const int old = *index;
    int next = old;
    layout_push_rect(ctx, {r.x, r.y, s, r.h});
    if (button(ctx, "###L", "scroll_left", 0xA041) & Pressed) next = next <= 0 ? count - 1 : next - 1;
    layout_push_rect(ctx, {r.x + r.w - s, r.y, s, r.h});
    if (button(ctx, "###R", "scroll_right", 0x9041) & Pressed) next = next + 1 >= count ? 0 : next + 1;
    layout_push_rect(ctx, {r.x + s, r.y, r.w - 2 * s, r.h});
    const std::string_view shown = next < 0 ? std::string_view("Custom")
                                   : size_t(next) < items.size() ? items[size_t(next)] : std::string_view("Unknown");
    if (button(ctx, shown, {}, 0x8201) & Pressed)
        toggle_popup(ctx, "#dropdown");
    Dropdown_Result noted = 0;
    if (next != old) {
        *index = next;
        noted = Dropdown_Bit::Chosen | Dropdown_Bit::Changed;
    }
    const Dropdown_Result result = dropdown_menu_items(ctx, "#dropdown", index, items, Unit(0));
    pop_id(ctx);
    return result | noted;
}

void labeled_dropdown_popup(Context* ctx, std::string_view label, std::string_view popup, std::string_view icon) {
    const Style& st = ctx->style;
    push_color(ctx, Color_Id::Widget, kui_renderer::Color{0, 0, 0, 0});
    push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Small));
    kui_renderer::Font* font = st.font(Font_Id::Font);
    const int32_t tw = font ? int32_t(kui_renderer::measure_text(font, label_display_text(label))) : 0;
    const int32_t pad = st.size(Size_Id::Padding_X);
    const int32_t width = icon.empty() ? std::max(tw, 0) + 2 * pad : tw + st.size(Size_Id::Height) + 4 * pad;
    const Unit widths[] = {Unit(-width)};
    layout_row(ctx, widths, {}, false);
    if (dropdown_button(ctx, label, icon, !icon.empty(), Widget_Flag::No_Truncate) & Pressed) toggle_popup(ctx, popup);
    pop_font(ctx);
    pop_color(ctx);
}

bool begin_submenu(Context* ctx, std::string_view label, std::string_view icon) {
    const Style& st = ctx->style;
    Io& io = ctx->io;
    const Id id = get_id(ctx, label);
    ctx->last_id = id;
    const Rect r = layout_next(ctx);
    widget_interaction(ctx, id, r, Widget_Flag::Square_Corners);
    claim_hover_now(ctx, id, r);
    const bool hovered = ctx->hover_id == id;
    draw_rect(ctx, r, st.color(hovered ? Color_Id::Selected : Color_Id::Widget));
    draw_icon(ctx, id, {r.x + r.w - r.h, r.y, r.h, r.h}, "scroll_right", 0);
    note_menu_entry_width(ctx, menu_entry_width(ctx, label_display_text(label), {}, !icon.empty(), r.h) + r.h);
    draw_text_aligned(ctx, id, {r.x, r.y, r.w - r.h, r.h}, label_display_text(label), icon, st.color(Color_Id::Text),
                      Font_Id::Font_Bold, 0);
    draw_widget_highlight(ctx, id, r, Widget_Flag::Square_Corners);

    const Rect& b = ctx->window_bounds;
    const bool right = r.x + 2 * r.w < b.x + b.w;
    Window* sub = get_window_by_id(ctx, id, Widget_Flag::No_Create);
    bool keep = point_in_rect(io.mouse_pos, r) && current_window(ctx) == ctx->hover_window;
    if (!keep && sub && sub->open) {
        const int32_t mx = io.mouse_pos[0];
        const bool on_side = right ? mx >= sub->rect.x - st.size(Size_Id::Divider) : mx <= sub->rect.x + sub->rect.w;
        const bool press_ok =
            io.mouse_pressed == 0 || point_in_rect(io.mouse_pos, r) || point_in_rect(io.mouse_pos, sub->rect);
        keep = on_side && press_ok;
    }
    if (io.mouse_released != 0) keep = false;

    const int64_t noted_update = sub ? sub->last_update_frame : -1;
    const bool begun = begin_popup_window(ctx, label);
    if (begun) {
        if (!keep) {
            current_window(ctx)->open = false;
            return true;
        }
    } else if (!keep) {
        if (sub) sub->open = false;
        return false;
    }
    Window* w = get_window_by_id(ctx, id, 0);
    w->open = true;
    const int32_t div = st.size(Size_Id::Divider);
    w->rect.x = right ? r.x + r.w + div : r.x - w->rect.w - div;
    if (noted_update != ctx->current_frame - 1 && noted_update != ctx->current_frame) {
        w->z_index = ++ctx->top_z_index;
        w->rect.y = r.y;
    }
    for (Window* o : ctx->window_stack)
        if (o->popup) o->open = true;
    return begun;
}

}  // namespace kui
