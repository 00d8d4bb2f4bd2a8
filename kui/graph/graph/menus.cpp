// The editor's menus: the context menus of groups, pins, nodes and the empty
// background, the group comment editor and bubble, the note editor, the
// add-node list with its search and categories, and the menus of a link
// dropped over empty space that create and link a fitting node.
#include <algorithm>
#include <cmath>

#include "graph/evaluate.h"
#include "graph/queries.h"
#include "kui/clipboard.h"
#include "kui/draw.h"
#include "kui/graph/graph/graph_internal.h"
#include "kui/layout.h"
#include "kui/menu.h"
#include "kui/search.h"
#include "kui/shortcuts.h"
#include "kui/textbox.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_graph {

namespace {

constexpr kui::Widget_Flags MENU_ROW = 0x8200;

void close_all_popups(kui::Context* ctx) {
    for (kui::Window* w : ctx->window_stack)
        if (w->popup) w->open = false;
}

kui::Window* popup_window(kui::Context* ctx, std::string_view name) {
    return kui::get_window_by_id(ctx, kui::get_id(ctx, name), WF::No_Create);
}

bool popup_open(kui::Context* ctx, std::string_view name) {
    const kui::Window* w = popup_window(ctx, name);
    return w && w->open;
}

void command_entry(kui::Context* ctx, std::string_view command, std::string_view label = {}, std::string_view icon = {},
                   kui::Widget_Flags flags = 0) {
    const std::string text = label.empty() ? kui::get_command_label(ctx, command) : std::string(label);
    kui::command_menu_item(ctx, command, text, icon, MENU_ROW | flags);
}

// Widths of menu rows that show their text whole: a command's label with
// its shortcut beside it, a node kind's icon and label, a category's icon,
// label and arrow.
int32_t command_row_width(kui::Context* ctx, std::string_view command) {
    const kui::Style& st = ctx->style;
    const int32_t pad = st.size(Size_Id::Padding_X);
    const std::string label = kui::get_command_label(ctx, command);
    const std::string detail = kui::command_shortcut_text(&ctx->io.shortcuts, command);
    int32_t w = kui::text_width(kui::label_display_text(label), st.font(Font_Id::Font_Bold)) + 2 * pad + 1;
    if (!detail.empty()) w += kui::text_width(detail, st.font(Font_Id::Font)) + pad;
    return w;
}

int32_t kind_row_width(kui::Context* ctx, std::string_view label, bool submenu) {
    const kui::Style& st = ctx->style;
    const int32_t row_h = st.size(Size_Id::Menu_Item_Height), pad = st.size(Size_Id::Padding_X);
    const Font_Id font = submenu ? Font_Id::Font_Bold : Font_Id::Font;
    return row_h + kui::text_width(kui::label_display_text(label), st.font(font)) + 2 * pad + 1 + (submenu ? row_h : 0);
}

// The popup's rows from here on `width` wide, at least the default width
// (or as wide as an entry with its shortcut needs).
void menu_rows_of_width(kui::Context* ctx, int32_t width) {
    const kui::Unit widths[] = {kui::Unit(-std::max(width, kui::menu_row_width(ctx, kui::Unit(Size_Id::Width))))};
    const kui::Unit heights[] = {kui::Unit(Size_Id::Menu_Item_Height)};
    kui::layout_row(ctx, widths, heights, true);
}

bool button_entry(kui::Context* ctx, std::string_view label, std::string_view icon = {}) {
    return kui::button_with_detail(ctx, label, {}, icon, MENU_ROW) & IB::Pressed;
}

graph::Context* root_graph(graph::Context* g) {
    graph::Context* root =
        g->registry && g->registry->get_root_graph_context ? g->registry->get_root_graph_context() : nullptr;
    return root ? root : g;
}

bool group_in_graph(const graph::Context* g, const graph::Group* group) {
    return group && std::find(g->groups.begin(), g->groups.end(), group) != g->groups.end();
}

std::string kind_small_icon(const Graph_State* s, const graph::Node_Info_Base* info) {
    if (!s->settings->ui_nodes || !info) return {};
    const auto it = s->settings->ui_nodes->kind_icons.find(info->type);
    if (it == s->settings->ui_nodes->kind_icons.end() || it->second.empty()) return {};
    return std::string(it->second) + "_small";
}

// The rectangle of a popup over a group's header: above it, or below when
// there is no room; W is the popup width.
int32_t place_popup_over_item(kui::Context* ctx, Graph_State* s, const Rect& bounds, std::string_view name,
                              const graph::Group* group, bool with_text, bool* below) {
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, name), 0);
    const auto it = s->rect_cache.find(group);
    if (it == s->rect_cache.end()) {
        w->rect = {};
        return 0;
    }
    const kui::Style& st = ctx->style;
    const Rect R = it->second;
    const double sc = st.scale;
    int32_t W = std::clamp(R.w, int32_t(std::round(300 * sc)), int32_t(std::round(400 * sc)));
    if (with_text && !group->comment.empty())
        W = std::min(W, kui::text_width(group->comment, st.font(Font_Id::Font)) + 2 * st.size(Size_Id::Padding_X));
    const int32_t H = w->rect.h;
    int32_t x = R.x + (R.w - W) / 2;
    int32_t y = R.y - st.size(Size_Id::Padding_Y) - H;
    *below = false;
    if (y < bounds.y) {
        y = R.y + st.size(Size_Id::Height) + st.size(Size_Id::Padding_Y);
        *below = true;
    }
    x = std::clamp(x, bounds.x, std::max(bounds.x, bounds.x + bounds.w - W));
    y = std::clamp(y, bounds.y, std::max(bounds.y, bounds.y + bounds.h - H));
    w->rect = {x, y, W, H};
    return W;
}

void group_menu(kui::Context* ctx, Graph_State* s) {
    if (!kui::begin_popup_window(ctx, "#group_menu")) return;
    graph::Group* group = group_in_graph(s->graph, s->menu_group) ? s->menu_group : nullptr;
    if (!group) {
        kui::current_window(ctx)->open = false;
        kui::end_popup(ctx);
        return;
    }
    if (button_entry(ctx, "Set Comment Text")) s->edit_group_comment = true;
    if (button_entry(ctx, "Select Content")) {
        s->selection.selected.clear();
        for (graph::Node* n : get_nodes_in_group(s, group)) kui_selection::select(&s->selection, item_of(n));
        for (graph::Group* n : get_groups_in_group(s, group)) kui_selection::select(&s->selection, item_of(n));
        for (graph::Note* n : get_notes_in_group(s, group)) kui_selection::select(&s->selection, item_of(n));
        kui_selection::select(&s->selection, item_of(group));
    }
    if (kui::begin_submenu(ctx, "Set Color", {})) {
        const kui::Style& st = ctx->style;
        const int32_t cell = int32_t(std::round(20 * st.scale));
        // One cell holds the ten swatches: four columns, three rows.
        kui::push_size(ctx, Size_Id::Spacing_X, kui::Unit(6));
        kui::push_size(ctx, Size_Id::Spacing_Y, kui::Unit(6));
        const kui::Unit cell_w[] = {kui::Unit(110)};
        const kui::Unit cell_h[] = {kui::Unit(85)};
        kui::layout_row(ctx, cell_w, cell_h, true);
        const Rect area = kui::layout_next(ctx);
        const int32_t inset = std::max(1, int32_t(std::round(6 * st.scale)));
        for (int64_t i = 0; i < 10; i++) {
            const Rect r{area.x + inset + int32_t(i % 4) * (cell + inset),
                         area.y + inset + int32_t(i / 4) * (cell + inset), cell, cell};
            kui::push_id_raw(ctx, kui::get_id_int(ctx, i));
            const kui::Id id = kui::get_id(ctx, "#color_selector");
            const kui::Interaction in = kui::widget_interaction(ctx, id, r, WF::Clickable);
            kui::pop_id(ctx);
            kui::draw_rect_rounded(ctx, r, group_color(ctx, i), st.size(Size_Id::Corner_Radius),
                                   kui_renderer::All_Corners);
            kui::draw_widget_highlight(ctx, id, r, WF::Clickable);
            kui::draw_rect_rounded_outline(ctx, r, st.color(Color_Id::Dimmer), st.size(Size_Id::Corner_Radius),
                                           kui_renderer::All_Corners);
            if (ctx->hover_id == id)
                kui::draw_rect_rounded_outline(ctx, r, st.color(Color_Id::Text_Dim), st.size(Size_Id::Corner_Radius),
                                               kui_renderer::All_Corners);
            if (group->color_idx == i) kui::draw_icon_named(ctx, r, "check_button", st.color(Color_Id::Text));
            if (in & IB::Clicked) {
                close_all_popups(ctx);
                for (graph::Group* g : selected_groups(s)) g->color_idx = i;
            }
        }
        kui::pop_size(ctx);
        kui::pop_size(ctx);
        kui::end_popup(ctx);
    }
    command_entry(ctx, "auto-arrange");
    command_entry(ctx, "delete");
    kui::end_popup(ctx);
}

void pin_menu(kui::Context* ctx, Graph_State* s, bool output, std::span<graph::Node* const> nodes) {
    if (!kui::begin_popup_window(ctx, output ? "#output_pin_menu" : "#input_pin_menu")) return;
    graph::Pin* pin = s->menu_pin;
    // The pin's node must still be in the graph.
    if (!pin || !pin->parent ||
        std::find(s->graph->nodes.begin(), s->graph->nodes.end(), pin->parent) == s->graph->nodes.end()) {
        kui::current_window(ctx)->open = false;
        kui::end_popup(ctx);
        return;
    }
    if (button_entry(ctx, "Link Selected")) link_selected(s->graph->registry, pin, output, nodes);
    if (button_entry(ctx, "Unlink All"))
        graph::unlink_pin(output ? graph::Any_Pin_Ptr(graph::as_output(pin))
                                 : graph::Any_Pin_Ptr(graph::as_input(pin)));
    // A pin that exposes a parameter can be taken off the node again.
    if (!output) {
        graph::Node* node = pin->parent;
        for (const auto& [index, exposed] : node->parameter_pins) {
            if (&exposed->base != pin || index < 0) continue;
            if (button_entry(ctx, "Remove Pin")) {
                graph::remove_parameter_pin(node, index);
                s->menu_pin = nullptr;
                kui::current_window(ctx)->open = false;
            }
            break;
        }
    }
    kui::end_popup(ctx);
}

void node_menu(kui::Context* ctx, Graph_State* s, std::span<graph::Node* const> nodes,
               std::span<graph::Group* const> groups, std::span<graph::Note* const> notes) {
    if (!kui::begin_popup_window(ctx, "#node_menu")) return;
    const kui::Unit widths[] = {kui::Unit(-kui::menu_row_width(ctx, kui::Unit(180)))};
    const kui::Unit heights[] = {kui::Unit(Size_Id::Menu_Item_Height)};
    kui::layout_row(ctx, widths, heights, true);
    graph::Context* g = s->graph;
    const bool one = nodes.size() == 1;
    const size_t items = nodes.size() + groups.size() + notes.size();
    if (one && nodes[0]->disabled && nodes[0]->info) {
        graph::Node* n = nodes[0];
        const int64_t max = n->info->max_instances;
        if (max == 1 || (max > 0 && graph::count_nodes_of_type(root_graph(g), n->info->type) < max)) {
            if (button_entry(ctx, "Enable")) {
                if (max == 1)
                    for (graph::Node* other : g->nodes)
                        if (other->info == n->info) other->disabled = true;
                n->disabled = false;
            }
        }
    }
    if (notes.size() == 1 && items == 1 && button_entry(ctx, "Edit Note")) {
        s->edit_note_open = true;
        s->edit_note = notes[0];
    }
    if (one) command_entry(ctx, "rename");
    command_entry(ctx, "cut");
    command_entry(ctx, "copy");
    if (nodes.size() >= 2) command_entry(ctx, "autolink");
    if (nodes.size() >= 2) {
        bool linked = false;
        for (graph::Node* n : nodes)
            for (graph::Output_Pin* out : n->outputs)
                for (graph::Pin* other : out->base.raw_links)
                    if (std::find(nodes.begin(), nodes.end(), other->parent) != nodes.end()) linked = true;
        if (linked) command_entry(ctx, "unlink");
    }
    if (!nodes.empty() || groups.size() >= 2) command_entry(ctx, "create-comment");
    if (one) command_entry(ctx, "edit-parameters");
    if (!nodes.empty() && kui::begin_submenu(ctx, "Select", {})) {
        const kui::Unit select_widths[] = {kui::Unit(-kui::menu_row_width(ctx, kui::Unit(180)))};
        kui::layout_row(ctx, select_widths, heights, true);
        command_entry(ctx, "select-upstream", "Upstream", "select_upstream");
        command_entry(ctx, "select-downstream", "Downstream", "select_downstream");
        if (one && nodes[0]->info) {
            const graph::Node_Info_Base* kind = nodes[0]->info;
            if (button_entry(ctx, "Every " + std::string(kind->label), "select_multiple")) {
                s->selection.selected.clear();
                for (graph::Node* n : g->nodes)
                    if (n->info == kind) kui_selection::select(&s->selection, item_of(n));
            }
        }
        kui::end_popup(ctx);
    }
    if (items >= 2 && kui::begin_submenu(ctx, "Align", {})) {
        static constexpr std::pair<std::string_view, std::string_view> ALIGN[] = {
            {"Top", "align_top"}, {"Left", "align_left"}, {"Right", "align_right"}, {"Bottom", "align_bottom"}};
        static constexpr int MODES[] = {0, 3, 1, 2};
        for (size_t i = 0; i < 4; i++)
            if (button_entry(ctx, ALIGN[i].first, ALIGN[i].second)) align_nodes(s, nodes, MODES[i]);
        kui::end_popup(ctx);
    }
    if (items >= 2) command_entry(ctx, "auto-arrange");
    if (!nodes.empty() &&
        std::all_of(nodes.begin(), nodes.end(), [](const graph::Node* n) { return n->info && n->info->exporter; }))
        command_entry(ctx, "export-selected", one ? "Export" : "Export Selected");
    command_entry(ctx, "delete");
    kui::end_popup(ctx);
}

void comment_editor(kui::Context* ctx, Graph_State* s) {
    graph::Group* group = group_in_graph(s->graph, s->menu_group) ? s->menu_group : nullptr;
    kui::Window* editor = kui::get_window_by_id(ctx, kui::get_id(ctx, "#set_group_comment"), 0);
    const bool opening = s->edit_group_comment && group;
    if (opening) {
        editor->open = true;
        editor->z_index = ++ctx->top_z_index;
        s->comment_text = group->comment;
    }
    s->edit_group_comment = false;
    if (!group) {
        editor->open = false;
        return;
    }
    if (!editor->open) return;
    bool below = false;
    const int32_t W = place_popup_over_item(ctx, s, s->area, "#set_group_comment", group, false, &below);
    const kui::Style& st = ctx->style;
    const auto submit = [&] {
        std::string_view t = s->comment_text;
        while (!t.empty() && std::isspace(uint8_t(t.front()))) t.remove_prefix(1);
        while (!t.empty() && std::isspace(uint8_t(t.back()))) t.remove_suffix(1);
        group->comment = std::string(t);
        editor->open = false;
    };
    bool submitted = false;
    const Rect er = editor->rect;
    kui::Window* buttons = kui::get_window_by_id(ctx, kui::get_id(ctx, "#submit_buttons"), 0);
    buttons->open = true;
    const int32_t b = int32_t(std::round(22 * st.scale));
    buttons->rect = {er.x + er.w + st.size(Size_Id::Spacing_X), er.y + std::max(1, int32_t(std::round(4 * st.scale))),
                     b, b};
    buttons->z_index = 0xffffff;
    if (kui::begin_window(ctx, "#submit_buttons", buttons->rect, WF::No_Title | WF::No_Background)) {
        kui::layout_push_rect(ctx, buttons->rect);
        kui::push_color(ctx, Color_Id::Widget, st.color(Color_Id::Accent));
        kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Bold));
        if (kui::button(ctx, "##submit_comment", "check_comment", 0) & IB::Pressed) submitted = true;
        kui::pop_font(ctx);
        kui::pop_color(ctx);
        kui::end_window(ctx);
    }
    if (kui::begin_window(ctx, "#set_group_comment", editor->rect, WF::No_Title)) {
        const Rect row{editor->rect.x, editor->rect.y, W, st.size(Size_Id::Height)};
        editor->rect.h = row.h;
        kui::push_color(ctx, Color_Id::Widget, st.color(Color_Id::Background3));
        const kui::Id box = kui::get_id_ptr(ctx, &s->comment_text);
        if (opening) ctx->active_id = box;
        const kui::Interaction in = kui::textbox_raw(ctx, box, row, &s->comment_text, {}, WF::Enter_Submits);
        kui::pop_color(ctx);
        if (in & IB::Pressed)
            submitted = true;
        else if (!opening && ctx->active_id != box && !submitted)
            submitted = true;
        kui::end_window(ctx);
    }
    if (submitted) {
        submit();
        buttons->open = false;
    }
}

void comment_bubble(kui::Context* ctx, Graph_State* s) {
    graph::Group* group = s->hovered_commented_group;
    if (!group || !group_in_graph(s->graph, group)) return;
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "#group_comment"), 0);
    w->open = true;
    bool below = false;
    const int32_t W = place_popup_over_item(ctx, s, s->area, "#group_comment", group, true, &below);
    const kui::Style& st = ctx->style;
    if (kui::begin_window(
            ctx, "#group_comment", w->rect,
            WF::No_Title | WF::No_Background | WF::Auto_Size | (below ? WF::Arrow_Top : WF::Arrow_Bottom))) {
        kui::draw_rect_rounded(ctx, w->rect, st.color(Color_Id::Background3), st.size(Size_Id::Corner_Radius),
                               kui_renderer::All_Corners);
        const kui::Unit widths[] = {kui::Unit(-W)};
        kui::layout_row(ctx, widths, {}, true);
        kui::text_wrapped(ctx, group->comment, Font_Id::Font);
        kui::end_window(ctx);
    }
}

void note_editor(kui::Context* ctx, Graph_State* s) {
    graph::Note* note = s->edit_note;
    const bool open_request = s->edit_note_open;
    s->edit_note_open = false;
    if (!note || std::find(s->graph->notes.begin(), s->graph->notes.end(), note) == s->graph->notes.end()) {
        s->edit_note = nullptr;
        return;
    }
    const kui::Style& st = ctx->style;
    const kui::Id wid = kui::get_id(ctx, "Edit Note");
    if (open_request) kui::open_popup_at_mouse(ctx, wid);
    kui::Window* w = kui::get_window_by_id(ctx, wid, WF::No_Create);
    if (!w || !w->open) return;
    const int32_t W = int32_t(std::round(450 * st.scale)), H = int32_t(std::round(400 * st.scale));
    if (open_request) w->rect = {ctx->io.mouse_pos[0] + (1 - W) / 2, ctx->io.mouse_pos[1] + (1 - H) / 2, W, H};
    kui::push_size(ctx, Size_Id::Content_Padding_X, kui::Unit(0));
    kui::push_size(ctx, Size_Id::Content_Padding_Y, kui::Unit(0));
    if (kui::begin_window(ctx, "Edit Note", w->rect, WF::Popup | WF::Resizable)) {
        const Rect body = ctx->layout_stack.back().body;
        kui::push_font(ctx, Font_Id::Font, st.font(Font_Id::Font_Mono));
        const kui::Id box = kui::get_id_ptr(ctx, note);
        if (open_request) ctx->active_id = box;
        kui::textbox_raw(ctx, box, body, &note->text, {}, WF::Multiline | WF::Commit_On_Change);
        kui::pop_font(ctx);
        kui::end_window(ctx);
    }
    kui::pop_size(ctx);
    kui::pop_size(ctx);
}

struct Search_Result {
    graph::Node_Info_Base* info = nullptr;
    int score = 0;
    std::vector<kui::Match_Range> ranges;
};

void empty_space_menu(kui::Context* ctx, Graph_State* s) {
    if (!kui::begin_popup_window(ctx, "#empty_space_menu")) return;
    kui::Io& io = ctx->io;
    if (io.key_pressed.has(kui::Key::Escape)) {
        kui::current_window(ctx)->open = false;
        kui::end_popup(ctx);
        return;
    }
    int32_t width = 0;
    for (std::string_view command : {"paste", "select-all", "create-comment", "create-note"})
        width = std::max(width, command_row_width(ctx, command));
    if (s->settings->ui_nodes && s->add_node_search.empty())
        for (const Node_Kind_Category& category : s->settings->ui_nodes->categories) {
            for (graph::Type_Id type : category.types) {
                const auto it = s->graph->registry->node_traits.find(type);
                if (it == s->graph->registry->node_traits.end() || !it->second.info) continue;
                width = std::max(width, kind_row_width(ctx, it->second.info->label, false));
            }
            width = std::max(width, kind_row_width(ctx, category.label, true));
        }
    menu_rows_of_width(ctx, width);
    const bool can_paste = kui::clipboard_payload_kind(ctx) == kui::clipboard_nodes_and_groups;
    command_entry(ctx, "paste", {}, {}, can_paste ? 0 : WF::Display_Only);
    command_entry(ctx, "select-all");
    command_entry(ctx, "create-comment");
    command_entry(ctx, "create-note");
    add_node_list(ctx, s);
    kui::end_popup(ctx);
}

}  // namespace

graph::Node* add_node_menu_entry(kui::Context* ctx, Graph_State* s, graph::Context* g, std::array<int32_t, 2> origin,
                                 graph::Node_Info_Base* info, std::span<const kui::Match_Range> ranges, bool create_now,
                                 bool highlighted) {
    const kui::Style& st = ctx->style;
    const std::string icon = kind_small_icon(s, info);
    const graph::Instance_Limit limit = graph::check_node_instance_limit(g, info->type);
    const Rect r = kui::layout_next(ctx);
    char label[40];
    std::snprintf(label, sizeof label, "%p", static_cast<const void*>(info->type));
    const kui::Id id = kui::get_id(ctx, label);
    const kui::Interaction in = kui::widget_interaction(ctx, id, r, MENU_ROW | (limit.ok ? 0 : WF::Display_Only));
    ctx->last_id = id;
    ctx->last_rect = r;
    const bool hovered = ctx->hover_id == id;
    kui::draw_rect(ctx, r, st.color(hovered || highlighted ? Color_Id::Selected : Color_Id::Widget));
    if (!icon.empty()) kui::draw_icon_named(ctx, {r.x, r.y, r.h, r.h}, icon, st.color(Color_Id::Text));
    const Rect text_rect{r.x + r.h, r.y, std::max(0, r.w - r.h), r.h};
    kui::push_color(ctx, Color_Id::Text, st.color(limit.ok ? Color_Id::Text : Color_Id::Text_Dim));
    kui::draw_text_highlighted(ctx, text_rect, info->label, ranges, 0);
    kui::pop_color(ctx);
    kui::draw_widget_highlight(ctx, id, r, MENU_ROW);
    const bool clicked = limit.ok && (in & IB::Clicked);
    if (in & IB::Clicked) close_all_popups(ctx);
    if (!limit.ok) {
        if (hovered) kui::tooltip(ctx, limit.message, "attention_small", true, false);
        return nullptr;
    }
    if (!info->description.empty()) kui::tooltip(ctx, info->description, icon, false, false);
    if (!clicked && !create_now) return nullptr;
    if (create_now) close_all_popups(ctx);
    graph::Node* node = graph::new_node(g->registry, info->type);
    if (!node) return nullptr;
    add_new_node(g, node);
    node->pos = {(s->drop_point[0] - origin[0]) / s->view_scale, (s->drop_point[1] - origin[1]) / s->view_scale};
    s->selection.selected.clear();
    kui_selection::select(&s->selection, item_of(node));
    s->last_active_node_id = g->active_node_id;
    return node;
}

void reset_add_node_menu_state(Graph_State* s) {
    s->add_node_search.clear();
    s->add_node_selected = 0;
    s->focus_add_node_search = true;
}

void add_node_list(kui::Context* ctx, Graph_State* s) {
    graph::Context* g = s->graph;
    kui::Io& io = ctx->io;
    const kui::Id box = kui::get_id_ptr(ctx, &s->add_node_search);
    if (s->focus_add_node_search) {
        ctx->active_id = box;
        s->focus_add_node_search = false;
    }
    const std::string before = s->add_node_search;
    const kui::Interaction in = kui::textbox_raw(ctx, box, kui::layout_next(ctx), &s->add_node_search, "Search",
                                                 WF::Enter_Submits | WF::Commit_On_Change);
    if (s->add_node_search != before) s->add_node_selected = 0;
    if (ctx->active_id == box && io.mouse_released != 0) kui::current_window(ctx)->open = true;
    if (!s->add_node_search.empty()) {
        std::vector<Search_Result> results;
        for (const auto& [type, traits] : g->registry->node_traits) {
            graph::Node_Info_Base* info = traits.info;
            if (!info) continue;
            const kui::Search_Match_Result m =
                kui::search_match(info->label, s->add_node_search, base::heap_allocator());
            if (!m.matched || !graph::check_node_instance_limit(g, type).ok) continue;
            const kui::Fuzzy_Match_Result f = kui::fuzzy_match(info->label, s->add_node_search, base::heap_allocator());
            results.push_back({info, f.matched ? f.score : -100000, {m.ranges.begin(), m.ranges.end()}});
        }
        if (results.empty()) {
            kui::push_color(ctx, Color_Id::Text, ctx->style.color(Color_Id::Text_Dim));
            kui::label(ctx, "No Matches...", "attention_small");
            kui::pop_color(ctx);
            return;
        }
        std::stable_sort(results.begin(), results.end(), [](const Search_Result& a, const Search_Result& b) {
            if (a.score != b.score) return a.score > b.score;
            return a.info->label < b.info->label;
        });
        const int64_t n = int64_t(results.size());
        if (io.key_pressed.has(kui::Key::Up))
            s->add_node_selected = s->add_node_selected - 1 < 0 ? n - 1 : s->add_node_selected - 1;
        if (io.key_pressed.has(kui::Key::Down))
            s->add_node_selected = s->add_node_selected + 1 >= n ? 0 : s->add_node_selected + 1;
        if (in & IB::Pressed) {
            const int64_t i = std::clamp<int64_t>(s->add_node_selected, 0, n - 1);
            add_node_menu_entry(ctx, s, g, s->origin, results[size_t(i)].info, results[size_t(i)].ranges, true, true);
            return;
        }
        for (int64_t i = 0; i < std::min<int64_t>(n, 10); i++)
            add_node_menu_entry(ctx, s, g, s->origin, results[size_t(i)].info, results[size_t(i)].ranges, false,
                                i == s->add_node_selected);
        return;
    }
    if (!s->settings->ui_nodes) return;
    for (const Node_Kind_Category& category : s->settings->ui_nodes->categories) {
        std::vector<graph::Node_Info_Base*> kinds;
        for (graph::Type_Id type : category.types) {
            const auto it = g->registry->node_traits.find(type);
            if (it != g->registry->node_traits.end() && it->second.info) kinds.push_back(it->second.info);
        }
        if (kinds.empty()) continue;
        if (kinds.size() == 1) {
            add_node_menu_entry(ctx, s, g, s->origin, kinds[0], {}, false, false);
            continue;
        }
        if (kui::begin_submenu(ctx, category.label, category.icon)) {
            int32_t width = 0;
            for (graph::Node_Info_Base* info : kinds) width = std::max(width, kind_row_width(ctx, info->label, false));
            menu_rows_of_width(ctx, width);
            for (graph::Node_Info_Base* info : kinds) add_node_menu_entry(ctx, s, g, s->origin, info, {}, false, false);
            kui::end_popup(ctx);
        }
    }
}

void move_node_to_pin_point(kui::Context* ctx, Graph_State* s, graph::Context* g, graph::Node* node, graph::Pin* pin) {
    update_rects_cache(ctx, s, g);
    const auto nit = s->rect_cache.find(node);
    const auto pit = s->rect_cache.find(pin);
    if (nit == s->rect_cache.end() || pit == s->rect_cache.end()) return;
    const Rect N = nit->second, P = pit->second;
    const double sc = ctx->style.scale;
    if (N.x < P.x) node->pos[0] -= (P.x + P.w - N.x) / sc;
    node->pos[1] -= (P.y + P.h / 2 - N.y) / sc;
}

void keep_node_in_view(kui::Context* ctx, Graph_State* s, graph::Context* g, graph::Node* node) {
    update_rects_cache(ctx, s, g);
    const auto it = s->rect_cache.find(node);
    if (it == s->rect_cache.end() || s->view_scale <= 0) return;
    const Rect N = it->second;
    // A small margin inside the area, which also absorbs the pixel the
    // position's rounding may add.
    const int32_t m = std::max(1, ctx->style.size(Size_Id::Padding_X));
    const Rect A{s->area.x + m, s->area.y + m, s->area.w - 2 * m, s->area.h - 2 * m};
    // Along each axis: pulled back over the far edge, then over the near one,
    // so a node larger than the area shows its top-left corner.
    const auto shift = [](int32_t lo, int32_t size, int32_t area_lo, int32_t area_size) {
        int32_t d = 0;
        if (lo + size > area_lo + area_size) d = area_lo + area_size - (lo + size);
        if (lo + d < area_lo) d = area_lo - lo;
        return d;
    };
    node->pos[0] += shift(N.x, N.w, A.x, A.w) / s->view_scale;
    node->pos[1] += shift(N.y, N.h, A.y, A.h) / s->view_scale;
}

void dropped_link_menus(kui::Context* ctx, Graph_State* s) {
    graph::Context* g = s->graph;
    const auto pin_alive = [&](graph::Pin* p) {
        return p && p->parent && std::find(g->nodes.begin(), g->nodes.end(), p->parent) != g->nodes.end();
    };
    for (int side = 0; side < 2; side++) {
        const bool from_input = side == 0;
        const std::string_view name = from_input ? "#dropped_input_pin_menu" : "#dropped_output_pin_menu";
        graph::Pin* dropped = from_input ? reinterpret_cast<graph::Pin*>(s->dropped_input_pin)
                                         : reinterpret_cast<graph::Pin*>(s->dropped_output_pin);
        kui::Window* w = popup_window(ctx, name);
        const bool open = w && w->open;
        if (!open || !pin_alive(dropped)) {
            if (w && open) w->open = false;
            if (from_input)
                s->dropped_input_pin = nullptr;
            else
                s->dropped_output_pin = nullptr;
            continue;
        }
        const bool opened_now = ctx->current_frame - w->last_update_frame >= 2;
        const std::vector<graph::Type_Id> kinds =
            graph::get_pins_compatible_types(g->registry, from_input ? graph::Any_Pin_Ptr(graph::as_input(dropped))
                                                                     : graph::Any_Pin_Ptr(graph::as_output(dropped)));
        if (kinds.empty()) {
            w->open = false;
            continue;
        }
        if (!kui::begin_popup_window(ctx, name)) continue;
        int32_t width = 0;
        for (graph::Type_Id type : kinds) {
            const auto it = g->registry->node_traits.find(type);
            if (it != g->registry->node_traits.end() && it->second.info)
                width = std::max(width, kind_row_width(ctx, it->second.info->label, false));
        }
        menu_rows_of_width(ctx, width);
        for (graph::Type_Id type : kinds) {
            const auto it = g->registry->node_traits.find(type);
            if (it == g->registry->node_traits.end() || !it->second.info) continue;
            graph::Node* node = add_node_menu_entry(ctx, s, g, s->origin, it->second.info, {}, false, false);
            if (!node) continue;
            if (from_input) {
                for (graph::Output_Pin* out : node->outputs)
                    if (validate_link(nullptr, g->registry, &out->base, dropped, true)) {
                        move_node_to_pin_point(ctx, s, g, node, &out->base);
                        keep_node_in_view(ctx, s, g, node);
                        graph::link_pin(out, graph::as_input(dropped));
                        break;
                    }
            } else {
                for (graph::Input_Pin* in : node->inputs)
                    if (validate_link(nullptr, g->registry, dropped, &in->base, true)) {
                        move_node_to_pin_point(ctx, s, g, node, &in->base);
                        keep_node_in_view(ctx, s, g, node);
                        graph::link_pin(graph::as_output(dropped), in);
                        break;
                    }
            }
            break;
        }
        if (from_input && opened_now) w->rect.x -= ctx->last_rect.w;
        kui::end_popup(ctx);
    }
}

void context_menus(kui::Context* ctx, Graph_State* s, std::span<graph::Node* const> nodes,
                   std::span<graph::Group* const> groups, std::span<graph::Note* const> notes) {
    group_menu(ctx, s);
    pin_menu(ctx, s, false, nodes);
    pin_menu(ctx, s, true, nodes);
    node_menu(ctx, s, nodes, groups, notes);
    empty_space_menu(ctx, s);
    comment_editor(ctx, s);
    comment_bubble(ctx, s);
    note_editor(ctx, s);
    (void)popup_open;
}

}  // namespace kui_graph_graph
