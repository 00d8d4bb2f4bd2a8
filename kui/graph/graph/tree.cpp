// The graph tree beside the graph area: every node of the graph as a row
// that expands into the nodes feeding its inputs, filtered by the graph
// search text, reordered by dragging, with a selection dot and a menu.
#include <algorithm>
#include <cmath>

#include "kui/draw.h"
#include "kui/graph/graph/graph_internal.h"
#include "kui/labels.h"
#include "kui/reorderable/reorderable.h"
#include "kui/search.h"
#include "kui/section.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_graph {

namespace {

// A node, removed from the graph this frame, is deleted after the pass.
void delete_tree_node(graph::Context* g, graph::Node* node) {
    graph_signal::Context* sc = &g->signal_ctx;
    graph_signal::emit(sc, graph::EVENT_NODE_REMOVING, node);
    const auto at = std::find(g->nodes.begin(), g->nodes.end(), node);
    if (at != g->nodes.end()) g->nodes.erase(at);
    graph::delete_node(node);
}

struct Tree_Pass {
    graph::Node* deleted = nullptr;
};

// One row and, expanded, its children; false when the search hides it.
bool graph_tree_node(kui::Context* ctx, Graph_State* s, graph::Node* node, int depth, std::string_view search_text,
                     Tree_Pass* pass) {
    const std::string_view title = node_title(node);
    const kui::Search_Match_Result m = kui::search_match(title, search_text, base::heap_allocator());
    if (!m.matched) return false;
    const kui::Style& st = ctx->style;
    kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(node->id)));
    const std::vector<graph::Node*> children = tree_children(node);
    kui::layout_row(ctx, {Unit(0)}, {}, true);
    const Rect row = kui::layout_next(ctx, false);
    const bool selected = is_selected(s, node);
    if (selected) kui::draw_rect(ctx, row, st.color(Color_Id::Selected));
    else if (depth == 1) kui::draw_rect(ctx, row, st.color(Color_Id::Background2));
    else if (depth >= 2) kui::draw_rect(ctx, row, st.color(Color_Id::Background3));
    const std::string icon = kind_icon(s->settings ? s->settings->ui_nodes : nullptr, node);
    const kui::Widget_Flags leaf = children.empty() ? kui::Widget_Flags(0x20000) : 0;
    const Rect full{row.x, row.y, row.w, row.h};
    const bool open = kui::collapsible_header(ctx, std::string(title) + "###row", icon, false, m.ranges, &full,
                                              "node-context-menu", WF::No_Background | leaf);
    const Rect header = ctx->last_rect;
    if (open) {
        for (graph::Node* child : children) graph_tree_node(ctx, s, child, depth + 1, {}, pass);
        kui::pop_id(ctx);
        kui::pop_layout(ctx);
    }
    const Rect* clip = kui::current_clip(ctx);
    const bool over = mouse_in_graph(ctx, header);
    if (clip && clip->w < std::max(1, int32_t(std::round(110 * st.scale))) && over && ctx->io.mouse_down == 0) {
        ctx->last_rect = header;
        kui::tooltip(ctx, title, icon, true, false);
    }
    // The selection dot at the row's end.
    const int32_t cell = std::max(1, int32_t(std::round(24 * st.scale)));
    const bool press_in_row = kui::point_in_rect(ctx->io.mouse_pressed_pos, header);
    if (selected || (over && (ctx->io.mouse_down == 0 || press_in_row))) {
        kui::layout_push_rect(ctx, {header.x + header.w - cell, header.y, cell, header.h});
        bool on = selected;
        if (kui::toggle_button(ctx, "##selected", &on, "selected_dot", "selected_dot_active", WF::No_Background) &
            IB::Pressed) {
            const kui::Modifiers m = ctx->io.modifiers;
            if (!(m & kui::bit(kui::Modifier_Key::Ctrl))) s->selection.selected.clear();
            if (on) {
                kui_selection::select(&s->selection, item_of(node));
                if (m & kui::bit(kui::Modifier_Key::Shift)) select_linked_nodes(s, 1, node);
            } else {
                s->selection.selected.erase(item_of(node));
            }
            s->selection.changed = true;
        }
    }
    if (kui::begin_popup_window(ctx, "node-context-menu")) {
        const auto item = [&](std::string_view label) {
            return (kui::button_with_detail(ctx, label, "", "", WF::Clickable | WF::Square_Corners) & IB::Pressed) != 0;
        };
        if (item("Delete Node")) pass->deleted = node;
        if (item("Select Parents")) select_linked_nodes(s, 2, node);
        if (item("Select Children")) select_linked_nodes(s, 1, node);
        kui::end_popup(ctx);
    }
    kui::pop_id(ctx);
    ctx->last_rect = header;
    return true;
}

}  // namespace

std::vector<graph::Node*> tree_children(graph::Node* node) {
    std::vector<graph::Node*> out;
    for (graph::Input_Pin* in : node->inputs) {
        for (graph::Pin* l : in->base.raw_links) {
            std::vector<graph::Pin*> concrete;
            graph::flatten_passthrough_pins(&concrete, l);
            for (graph::Pin* c : concrete)
                if (c->parent && std::find(out.begin(), out.end(), c->parent) == out.end()) out.push_back(c->parent);
        }
    }
    return out;
}

bool tree_row_matches(const graph::Node* node, std::string_view search_text) {
    return kui::search_match(node_title(node), search_text, base::heap_allocator()).matched;
}

void graph_tree(kui::Context* ctx, Graph_State* s, std::string_view search_text) {
    const kui::Style& st = ctx->style;
    constexpr kui::Widget_Flags flags = WF::Square_Corners | WF::No_Content_Padding | WF::Edge_Auto_Scroll;
    kui::begin_panel(ctx, "#node_graph_tree", flags);
    kui::layout_row(ctx, {Unit(0), Unit(20)}, {Unit(0)}, true);
    const Rect list = kui::layout_next(ctx);
    const int32_t sx = st.size(Size_Id::Spacing_X);
    kui::push_layout(ctx, {list.x + sx, list.y, std::max(1, list.w - 2 * sx), list.h}, {0, 0});
    kui::push_size(ctx, Size_Id::Spacing_Y, Unit(0));
    kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
    kui::push_id_label(ctx, "#graph_tree_reorderable");
    kui::begin_reorderable(ctx, ctx->layout_stack.back().body);
    Tree_Pass pass;
    // Rows are reordered only while every row is listed, so that a row's
    // place is its node's place in the graph's list.
    const bool reorder = search_text.empty();
    for (graph::Node* node : s->graph->nodes)
        if (graph_tree_node(ctx, s, node, 0, search_text, &pass) && reorder) kui::reorderable_item(ctx, ctx->last_rect);
    kui_reorderable::move_element(ctx, s->graph->nodes);
    if (pass.deleted) delete_tree_node(s->graph, pass.deleted);
    kui::pop_size(ctx);
    kui::pop_layout(ctx);
    kui::end_panel(ctx, flags);
}

}  // namespace kui_graph_graph
