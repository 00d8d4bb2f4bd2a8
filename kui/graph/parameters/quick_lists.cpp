// The quick-access lists of the parameters section: every starred and every
// automated parameter of the graph, grouped under a header per node.
#include <algorithm>
#include <map>

#include "graph/automation.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "kui/graph/graph/editor.h"
#include "kui/graph/graph/graph.h"
#include "kui/graph/parameters/parameters_internal.h"
#include "kui/search.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui_graph_parameters {

namespace {

struct List_Entry {
    graph::Node* node = nullptr;
    std::vector<int64_t> ids;
};

struct Row {
    int64_t id = 0;
    std::pmr::vector<kui::Match_Range> ranges;
};

// Draws the entries' rows; true when "Clear All" was clicked.
bool parameters_list(kui::Context* ctx, Parameters_Context* params, std::string_view title, std::string_view icon,
                     const std::vector<List_Entry>& entries, std::string_view empty_icon, std::string_view empty_text) {
    kui::push_layout(ctx, kui::layout_next(ctx), {0, 0});
    const Rect cell = list_header(ctx, title, icon, Unit(70));
    const std::string_view search = params->search_text ? std::string_view(*params->search_text) : std::string_view{};
    bool drawn = false;
    for (const List_Entry& e : entries) {
        if (e.ids.empty()) continue;
        kui::push_id_raw(ctx, kui::get_id_ptr(ctx, e.node));
        kui::push_color(ctx, Color_Id::Dynamic_Accent, kui_graph_graph::node_color(ctx, params->node_kinds, e.node));
        std::vector<Row> rows;
        for (int64_t id : e.ids) {
            kui::Search_Match_Result m = kui::search_match(graph::get_parameter_label(e.node, id), search,
                                                           base::heap_allocator());
            if (m.matched) rows.push_back({id, std::move(m.ranges)});
        }
        std::sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
        if (!rows.empty()) {
            kui_graph_graph::Editor_Context editor{params->graph, params->node_kinds};
            kui::command_tab_button(ctx, &editor, e.node);
            for (size_t i = 0; i < rows.size(); i++) {
                kui::push_id_raw(ctx, kui::get_id_int(ctx, int64_t(i)));
                param_row(ctx, params, e.node, rows[i].id, rows[i].ranges, 0);
                kui::pop_id(ctx);
            }
            drawn = true;
        }
        kui::pop_color(ctx);
        kui::pop_id(ctx);
    }
    if (!drawn) {
        if (!search.empty())
            no_search_results(ctx, params);
        else
            empty_panel_message(ctx, empty_icon, empty_text);
        kui::end_panel(ctx, 0);
        kui::pop_layout(ctx);
        return false;
    }
    // One empty step and the spacing below it, so that the last row can be
    // scrolled clear of the panel's bottom edge.
    kui::layout_next(ctx);
    kui::Panel* panel = kui::current_panel(ctx);
    kui::end_panel(ctx, 0);
    if (panel) panel->content_size[1] += ctx->style.size(Size_Id::Spacing_Y);
    kui::layout_push_rect(ctx, cell);
    const bool clear = (kui::button(ctx, "Clear All", "", WF::Align_Center | WF::Clickable) & IB::Clicked) != 0;
    kui::pop_layout(ctx);
    return clear;
}

}  // namespace

bool no_node_selected(kui::Context* ctx, Parameters_Context* params) {
    graph::Context* g = params->graph;
    if (g && g->active_node_id != 0 && graph::find_node_by_id_recursive(g, g->active_node_id)) return false;
    empty_panel_message(ctx, "empty_node_details",
                        "To view and edit parameters of a node, select a single node from the Node Graph panel.");
    return true;
}

Rect list_header(kui::Context* ctx, std::string_view title, std::string_view icon, Unit cell_width) {
    kui::begin_layout_in_next_rect(ctx, Unit(Size_Id::Content_Padding_X), Unit(Size_Id::Padding_Y));
    const Rect next = kui::layout_next(ctx);
    kui::layout_push_rect(ctx, next);
    const Rect header{next.x, next.y, next.w, ctx->style.size(Size_Id::Header_Height)};
    kui::attention_icon(ctx, title, "", icon, "");
    kui::layout_push_rect(ctx, header);
    kui::begin_layout_in_next_rect(ctx, Unit(0), Unit(0));
    kui::layout_row(ctx, {}, {Unit(12)}, true);
    kui::layout_next(ctx);
    kui::layout_row(ctx, {Unit(0), cell_width}, {Unit(Size_Id::Height)}, true);
    kui::layout_next(ctx);
    const Rect cell = kui::layout_next(ctx);
    kui::pop_layout(ctx);
    kui::pop_layout(ctx);
    kui::layout_row(ctx, {Unit(0)}, {Unit(0)}, true);
    kui::push_color(ctx, Color_Id::Background, ctx->style.color(Color_Id::Background3));
    kui::push_size(ctx, Size_Id::Content_Padding_Y, Unit(0));
    kui::begin_panel(ctx, "#parameters", 0);
    kui::pop_size(ctx);
    kui::pop_color(ctx);
    kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true);
    return cell;
}

void parameters_favorites(kui::Context* ctx, Parameters_Context* params) {
    std::vector<List_Entry> entries;
    for (graph::Node* n : params->graph->nodes) {
        if (n->parameter_favorites.empty()) continue;
        List_Entry& e = entries.emplace_back(List_Entry{n, {}});
        for (const auto& [id, on] : n->parameter_favorites)
            if (on) e.ids.push_back(id);
    }
    if (parameters_list(ctx, params, "Favorites", "star", entries, "empty_favorites",
                        "This is a quick access list of items. Add your most frequently used items here by clicking on "
                        "the star icon on the right of each item. "))
        for (graph::Node* n : params->graph->nodes) n->parameter_favorites.clear();
}

void parameters_timeline(kui::Context* ctx, Parameters_Context* params) {
    std::vector<List_Entry> entries;
    for (graph::Node* n : params->graph->nodes) {
        if (n->parameter_automation.empty()) continue;
        List_Entry& e = entries.emplace_back(List_Entry{n, {}});
        for (const auto& entry : n->parameter_automation) e.ids.push_back(entry.first);
    }
    if (parameters_list(ctx, params, "Timeline", "keyframed", entries, "empty_keyframes",
                        "This is a quick access list of all the parameters controlled by the timeline. No parameters "
                        "are currently controlled by the timeline."))
        for (graph::Node* n : params->graph->nodes) graph::remove_all_automation(n);
}

}  // namespace kui_graph_parameters
