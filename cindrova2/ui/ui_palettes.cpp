// The palettes: the command palette (every command of the default key
// bindings, once, with the binding in force) and the project palette (the
// recent projects, newest first), each a modal searchable list.
#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "base/allocator.h"
#include "cindrova2/app/app.h"
#include "cindrova2/project/project.h"
#include "cindrova2/shortcuts.h"
#include "cindrova2/ui/ui_internal.h"
#include "cindrova2/ui/ui_main.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/search.h"
#include "kui/shortcuts.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace cindrova2 {

namespace {

using namespace ui_names;

// The search text and selection of a list window, kept across frames.
struct List_State {
    std::string search;
    int64_t selected = 0;
    int64_t opened_frame = -1;
};

void pop_last_code_point(std::string& s) {
    while (!s.empty() && (uint8_t(s.back()) & 0xc0) == 0x80) s.pop_back();
    if (!s.empty()) s.pop_back();
}

// A modal list of the items under a search line; typing filters (fuzzy),
// Down and Up move the selection with wrap-around, Return or a click
// chooses, Escape or a press outside closes. Returns the chosen item.
const kui::Searchable_List_Item* searchable_list_window(kui::Context* ctx, std::string_view title,
                                                        std::span<const kui::Searchable_List_Item> items) {
    const kui::Id id = kui::get_id(ctx, title);
    kui::Window* w = kui::get_window_by_id(ctx, id, WF::No_Create);
    if (!w || !w->open) return nullptr;
    const kui::Style& st = ctx->style;
    kui::Io& io = ctx->io;
    auto [state, created] = kui::get_state_object_by_id<List_State>(ctx, kui::get_id_int(ctx, int64_t(id)));
    (void)created;
    if (w->last_frame < ctx->current_frame - 1) state->selected = 0;   // opened again
    const int32_t width = kui::unit_to_pixels(ctx, Unit(600)), height = kui::unit_to_pixels(ctx, Unit(500));
    w->rect = {(io.window_size[0] - width) / 2, (io.window_size[1] - height) / 2, width, height};
    kui::push_color(ctx, Color_Id::Background, st.color(Color_Id::Background3));
    kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font2));
    kui::push_font(ctx, Font_Id::Font_Bold, st.font(Font_Id::Font2_Bold));
    const bool begun = kui::begin_window(ctx, title, w->rect, WF::No_Title | WF::Modal | WF::Large_Radius);
    kui::pop_color(ctx);
    if (!begun) {
        kui::pop_font(ctx);
        kui::pop_font(ctx);
        return nullptr;
    }
    // The search line takes the typed text.
    for (char32_t c : io.text) {
        if (c < 32) continue;
        std::string& s = state->search;
        if (c < 0x80) s += char(c);
        else if (c < 0x800) s += char(0xc0 | (c >> 6)), s += char(0x80 | (c & 0x3f));
        else if (c < 0x10000) s += char(0xe0 | (c >> 12)), s += char(0x80 | ((c >> 6) & 0x3f)), s += char(0x80 | (c & 0x3f));
        else
            s += char(0xf0 | (c >> 18)), s += char(0x80 | ((c >> 12) & 0x3f)), s += char(0x80 | ((c >> 6) & 0x3f)),
                s += char(0x80 | (c & 0x3f));
        state->selected = 0;
    }
    if (io.key_pressed.has(kui::Key::Backspace)) {
        pop_last_code_point(state->search);
        state->selected = 0;
    }
    kui::layout_row(ctx, {Unit(0)}, {Unit(34)}, true);
    const kui::Rect search = kui::layout_next(ctx);
    kui::draw_rect_rounded(ctx, search, st.color(Color_Id::Textbox_Background), st.size(Size_Id::Corner_Radius),
                           kui_renderer::All_Corners);
    kui::draw_text_in_rect(ctx, search, state->search.empty() ? std::string_view("Search") : std::string_view(state->search),
                           st.color(state->search.empty() ? Color_Id::Text_Dim : Color_Id::Text), Font_Id::Font, 0);

    const std::pmr::vector<kui::Ranked_Item> ranked = kui::rank_items(items, state->search, &base::temp_arena());
    const int64_t count = int64_t(ranked.size());
    state->selected = kui::step_selection(std::clamp<int64_t>(state->selected, 0, std::max<int64_t>(count - 1, 0)), count,
                                          io.key_pressed.has(kui::Key::Down), io.key_pressed.has(kui::Key::Up));
    const kui::Searchable_List_Item* chosen = nullptr;
    if (io.modifiers == 0 && io.key_pressed.has(kui::Key::Return) && count > 0)
        chosen = &items[size_t(ranked[size_t(state->selected)].index)];
    kui::layout_row(ctx, {Unit(0), Unit(160)}, {Unit(34)}, true);
    for (int64_t i = 0; i < count && !chosen; ++i) {
        const kui::Searchable_List_Item& item = items[size_t(ranked[size_t(i)].index)];
        const kui::Rect label = kui::layout_next(ctx);
        const kui::Rect detail = kui::layout_next(ctx);
        const kui::Rect row{label.x, label.y, detail.x + detail.w - label.x, label.h};
        kui::push_id_raw(ctx, kui::get_id_int(ctx, i));
        const kui::Interaction in = kui::widget_interaction(ctx, kui::get_id(ctx, "#item"), row, 0);
        kui::pop_id(ctx);
        if ((io.mouse_delta[0] != 0 || io.mouse_delta[1] != 0) && kui::point_in_rect(io.mouse_pos, row) &&
            ctx->hover_window == w)
            state->selected = i;
        if (i == state->selected)
            kui::draw_rect_rounded(ctx, row, st.color(Color_Id::Selected), st.size(Size_Id::Corner_Radius),
                                   kui_renderer::All_Corners);
        kui::draw_text_highlighted(ctx, label, item.label, ranked[size_t(i)].ranges, 0);
        if (!item.detail.empty())
            kui::draw_text_in_rect(ctx, detail, item.detail, st.color(Color_Id::Text_Dim), Font_Id::Font, WF::Align_Right);
        if (in & kui::Interaction_Bit::Clicked) chosen = &item;
    }
    if (chosen || (io.key_pressed.has(kui::Key::Escape) && ctx->active_id == 0)) w->open = false;
    if (io.mouse_pressed != 0 && !kui::point_in_rect(io.mouse_pos, w->rect)) w->open = false;
    kui::end_window(ctx);
    kui::pop_font(ctx);
    kui::pop_font(ctx);
    return chosen;
}

}  // namespace

std::vector<kui::Searchable_List_Item> command_palette_items(kui::Context* ctx) {
    std::vector<kui::Searchable_List_Item> items;
    std::unordered_set<std::string_view> added;
    for (const Default_Shortcut& d : default_shortcuts()) {
        const std::string_view command = d.command;
        if (command == "open-command-palette" || !added.insert(command).second) continue;
        std::string_view detail;
        for (const kui::Shortcut_Item& s : ctx->io.shortcuts.registered)
            if (s.command == command) {
                detail = temp_copy(kui::shortcut_label(s.key_stroke));
                break;
            }
        items.push_back({temp_copy(kui::get_command_label(ctx, command)), detail,
                         const_cast<void*>(static_cast<const void*>(&d.command))});
    }
    return items;
}

std::vector<kui::Searchable_List_Item> project_palette_items() {
    std::vector<kui::Searchable_List_Item> items;
    const std::vector<std::string>& recent = app().preferences.recent_projects;
    for (size_t i = recent.size(); i-- > 0;)
        items.push_back({path_last_element(recent[i]), {}, const_cast<void*>(static_cast<const void*>(&recent[i]))});
    return items;
}

void ui_palettes(kui::Context* ctx) {
    const auto open = [ctx](std::string_view title) {
        const kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, title), WF::No_Create);
        return w && w->open;
    };
    if (open("Command Palette")) {
        const std::vector<kui::Searchable_List_Item> items = command_palette_items(ctx);
        if (const kui::Searchable_List_Item* c = searchable_list_window(ctx, "Command Palette", items))
            kui::perform_shortcut(ctx, *static_cast<const std::string*>(c->data));
    }
    if (open("Project Palette")) {
        const std::vector<kui::Searchable_List_Item> items = project_palette_items();
        if (const kui::Searchable_List_Item* c = searchable_list_window(ctx, "Project Palette", items)) {
            const std::string path = *static_cast<const std::string*>(c->data);
            open_project(path);
        }
    }
}

}  // namespace cindrova2
