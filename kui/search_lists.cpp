// The searchable list window, its body and the searchable checklist.
#include <algorithm>
#include <cmath>

#include "kui/labels.h"
#include "kui/search.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui {

namespace {

namespace F = Widget_Flag;
namespace IB = Interaction_Bit;

constexpr Widget_Flags search_box_flags = F::Search_Icon | F::Clear_Button | F::Commit_On_Change;  // 0x3800000

int32_t scaled(const Context* ctx, double v) { return int32_t(std::round(v * ctx->style.scale)); }

}  // namespace

bool searchable_list_window(Context* ctx, std::string_view title, std::span<const Searchable_List_Item> items,
                            Searchable_List_Item* chosen) {
    const Id id = get_id(ctx, title);
    if (Window* w = get_window_by_id(ctx, id, F::No_Create)) {
        w->pending_position = true;
        w->pending_anchor = Anchor::Center;
        w->pending_offset = {0, 0};
    }
    push_color(ctx, Color_Id::Background, ctx->style.color(Color_Id::Background3));
    bool picked = false;
    Searchable_List_Item item{};
    const Widget_Flags flags = F::Modal | F::Popup | F::No_Create | F::Large_Radius | F::No_Title;
    if (begin_window(ctx, title, {0, 0, scaled(ctx, 600), scaled(ctx, 500)}, flags)) {
        push_font(ctx, Font_Id::Font, ctx->style.font(Font_Id::Font2));
        push_font(ctx, Font_Id::Font_Bold, ctx->style.font(Font_Id::Font2_Bold));
        push_size(ctx, Size_Id::Height, Unit(34));
        const int32_t body_h = ctx->layout_stack.back().body.h;
        layout_row(ctx, {Unit(0)}, {Unit(-body_h)}, true);
        picked = searchable_list_window_body(ctx, "#items", items, false, nullptr, &item);
        pop_size(ctx);
        pop_font(ctx);
        pop_font(ctx);
        end_window(ctx);
    }
    pop_color(ctx);
    if (chosen) *chosen = picked ? item : Searchable_List_Item{};
    return picked;
}

bool searchable_list_window_body(Context* ctx, std::string_view label, std::span<const Searchable_List_Item> items,
                                 bool clear_on_open, std::string* search_text, Searchable_List_Item* chosen) {
    const Style& st = ctx->style;
    Io& io = ctx->io;
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    Window* window = current_window(ctx);
    const double t = window ? ctx->current_time - window->open_time : 1;
    auto [state, created] = get_state_object_by_id<Searchable_List_State>(ctx, get_id(ctx, label));
    std::string* text = search_text ? search_text : &state->search_text;
    if (t < 0.1) {
        if (clear_on_open) text->clear();
        state->selected = 0;
        state->scroll_to_selected = true;
    }

    layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height), Unit(0)}, true);
    const Id box = get_id_ptr(ctx, text);
    if (t < 0.1) {
        ctx->active_id = box;
        ctx->updated_active = true;
    }
    const Interaction r = textbox_raw(ctx, box, layout_next(ctx, true), text, "Search", search_box_flags);
    auto ranked = rank_items(items, *text, &base::temp_arena());

    push_color(ctx, Color_Id::Background, kui_renderer::Color{0, 0, 0, 0});
    push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    const Rect list = layout_next(ctx, true);
    layout_push_rect(ctx, list);
    begin_panel(ctx, "#items", F::Compact_Scrollbars | F::No_Content_Padding | F::Square_Corners);
    Panel* panel = current_panel(ctx);
    if (r & IB::Changed) {
        state->selected = 0;
        if (panel) panel->scroll[1] = panel->scroll_target[1] = 0;
    }
    const Rect area = current_clip(ctx) ? *current_clip(ctx) : list;
    bool picked = false;
    Searchable_List_Item item{};
    int32_t scroll_by = 0;
    bool scroll = false;
    for (size_t j = 0; j < ranked.size(); j++) {
        const Searchable_List_Item& it = items[size_t(ranked[j].index)];
        push_id_raw(ctx, get_id_int(ctx, int64_t(j)));
        layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
        const Rect row = layout_next(ctx, true);
        layout_push_rect(ctx, row);
        if (int64_t(j) == state->selected) {
            divider(ctx, Color_Id::Selected);
            if (state->scroll_to_selected && panel) {
                if (row.y < area.y) {
                    scroll = true;
                    scroll_by = panel->scroll[1] + row.y - area.y;
                } else if (row.y + row.h > area.y + area.h) {
                    scroll = true;
                    scroll_by = panel->scroll[1] + (row.y + row.h) - (area.y + area.h);
                }
                state->scroll_to_selected = false;
            }
        }
        const Id row_id = get_id(ctx, it.label);
        const Interaction ri = widget_interaction(ctx, row_id, row, F::Clickable);
        if (ctx->hover_id == row_id && ctx->current_time - io.last_mouse_move_time < 0.1) state->selected = int64_t(j);
        begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
        if (!it.detail.empty())
            layout_row(ctx, {Unit(0), Unit(160)}, {}, false);
        else
            layout_row(ctx, {Unit(0)}, {}, false);
        std::span<const Byte_Range> ranges(ranked[j].ranges.data(), ranked[j].ranges.size());
        draw_text_highlighted(ctx, layout_next(ctx, true), it.label, ranges, 0);
        if (!it.detail.empty())
            draw_text_in_rect(ctx, layout_next(ctx, true), it.detail, st.color(Color_Id::Text_Dim), Font_Id::Font,
                              F::Align_Right);
        pop_layout(ctx);
        if ((ri & IB::Clicked) || ((r & IB::Submitted) && int64_t(j) == state->selected)) {
            if (window) window->open = false;
            picked = true;
            item = it;
        }
        pop_id(ctx);
    }
    end_panel(ctx, F::Compact_Scrollbars | F::No_Content_Padding | F::Square_Corners);
    if (scroll && panel) panel->scroll[1] = panel->scroll_target[1] = std::max(0, scroll_by);

    const bool down = io.key_pressed.has(Key::Down), up = io.key_pressed.has(Key::Up);
    if (down || up) {
        state->selected = step_selection(state->selected, int64_t(ranked.size()), down, up);
        state->scroll_to_selected = true;
    }
    // Escape closes the list while no widget but its own search box is
    // active (the box, focused from the start, lets go of it in this frame).
    const auto own = [&](Id id) { return id == 0 || id == box; };
    if (own(ctx->active_id) && own(ctx->last_active_id) && io.key_pressed.has(Key::Escape) && window)
        window->open = false;
    pop_size(ctx);
    pop_color(ctx);
    if (chosen) *chosen = picked ? item : Searchable_List_Item{};
    pop_layout(ctx);
    return picked;
}

void searchable_checklist(Context* ctx, std::span<Checklist_Item> items) {
    const Style& st = ctx->style;
    auto [text, created] = get_state_object_by_id<std::string>(ctx, get_id(ctx, "#search_text"));
    Rect r = layout_next(ctx, true);
    r.w = std::min(r.w, scaled(ctx, 460));
    layout_push_rect(ctx, r);
    begin_layout_in_next_rect(ctx, Unit(0), Unit(0));

    layout_row(ctx, {Unit(0), Unit(190)}, {Unit(Size_Id::Height)}, true);
    textbox_raw(ctx, get_id_ptr(ctx, text), layout_next(ctx, true), text, "Search", search_box_flags);
    layout_split_columns(ctx, 2);
    const bool all = button(ctx, "Select All", "", F::Clickable | F::Square_Corners | F::Align_Center) & IB::Clicked;
    const bool none = button(ctx, "Select None", "", F::Clickable | F::Square_Corners | F::Align_Center) & IB::Clicked;
    pop_clip_rect(ctx);
    if (all || none)
        for (Checklist_Item& it : items)
            if (search_match(it.label, *text, &base::temp_arena()).matched) it.checked = all;

    layout_row(ctx, {Unit(0)}, {Unit(200)}, true);
    const Rect panel_rect = layout_next(ctx, true);
    draw_rect(ctx, panel_rect, st.color(Color_Id::Background2));
    layout_push_rect(ctx, panel_rect);
    begin_panel(ctx, "#selector", F::No_Content_Padding | F::Square_Corners);
    begin_layout_in_next_rect(ctx, Unit(Size_Id::Padding_X), Unit(0));
    push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Menu_Item_Height)}, true);
    int64_t shown = 0;
    for (size_t i = 0; i < items.size(); i++) {
        Search_Match_Result m = search_match(items[i].label, *text, &base::temp_arena());
        if (!m.matched) continue;
        const int64_t n = shown++;
        if (!next_rect_visible(ctx, Unit(0), Unit(0))) continue;
        push_id_raw(ctx, get_id_int(ctx, int64_t(i)));
        if (n % 2 == 0) divider(ctx, Color_Id::Background3);
        const Rect row = layout_next(ctx, true);
        layout_push_rect(ctx, row);
        checkbox(ctx, "##checked", &items[i].checked, "", {}, F::Clickable);
        const int32_t off = scaled(ctx, 16);
        draw_text_highlighted(ctx, {row.x + off, row.y, row.w - off, row.h}, items[i].label,
                              std::span<const Byte_Range>(m.ranges.data(), m.ranges.size()), 0);
        pop_id(ctx);
    }
    if (shown == 0) label(ctx, "No items matched the search text", "attention_small");
    pop_size(ctx);
    pop_layout(ctx);
    end_panel(ctx, F::No_Content_Padding | F::Square_Corners);
    draw_rect_outline(ctx, panel_rect, st.color(Color_Id::Divider));
    pop_layout(ctx);
    ctx->last_rect = panel_rect;
}

}  // namespace kui
