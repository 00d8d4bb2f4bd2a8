// Copy and paste of graph items through the clipboard: the selected nodes
// (with their links among themselves), groups and notes as a graph buffer
// (made and read by the caller's codec), positions relative to the top-left
// corner of the copied set.
#include <algorithm>

#include "graph/queries.h"
#include "kui/clipboard.h"
#include "kui/graph/graph/graph_internal.h"

namespace kui_graph_graph {

std::vector<uint8_t> copied_items_bytes(Graph_State* s) {
    const std::vector<graph::Node*> nodes = selected_nodes(s);
    const std::vector<graph::Group*> groups = selected_groups(s);
    const std::vector<graph::Note*> notes = selected_notes(s);
    if (nodes.empty() && groups.empty() && notes.empty()) return {};
    std::array<double, 2> origin{1e300, 1e300};
    const auto take = [&](const std::array<double, 2>& p) {
        origin = {std::min(origin[0], p[0]), std::min(origin[1], p[1])};
    };
    for (graph::Node* n : nodes) take(n->pos);
    for (graph::Group* g : groups) take(g->pos);
    for (graph::Note* n : notes) take(n->pos);

    const Items_Codec* codec = s->settings ? s->settings->items_codec : nullptr;
    if (!codec || !codec->write) return {};
    return codec->write(s->graph->registry, nodes, groups, notes, origin);
}

bool copy_items(kui::Context* ctx, Graph_State* s) {
    const std::vector<uint8_t> bytes = copied_items_bytes(s);
    if (bytes.empty()) return false;
    kui::set_clipboard(ctx, kui::clipboard_nodes_and_groups, bytes);
    return true;
}

Pasted_Items paste_items_from_bytes(Graph_State* s, std::span<const uint8_t> bytes, std::array<double, 2> position) {
    graph::Context* g = s->graph;
    const Items_Codec* codec = s->settings ? s->settings->items_codec : nullptr;
    Pasted_Items pasted;
    if (!codec || !codec->read || !codec->read(g, bytes, position, &pasted)) return {};
    graph::Context* root =
        g->registry && g->registry->get_root_graph_context ? g->registry->get_root_graph_context() : nullptr;
    if (!root) root = g;
    for (graph::Node* n : pasted.nodes) {
        if (!n->info || n->info->max_instances == 0) continue;
        if (graph::count_nodes_of_type(root, n->info->type) > n->info->max_instances) n->disabled = true;
    }
    s->selection.selected.clear();
    for (graph::Node* n : pasted.nodes) kui_selection::select(&s->selection, item_of(n));
    for (graph::Group* n : pasted.groups) kui_selection::select(&s->selection, item_of(n));
    for (graph::Note* n : pasted.notes) kui_selection::select(&s->selection, item_of(n));
    return pasted;
}

Pasted_Items paste_items(kui::Context* ctx, Graph_State* s, std::array<double, 2> position) {
    const kui::Clipboard_Content content = kui::get_clipboard(ctx);
    if (content.type != kui::clipboard_nodes_and_groups) return {};
    return paste_items_from_bytes(s, content.bytes, position);
}

}  // namespace kui_graph_graph
