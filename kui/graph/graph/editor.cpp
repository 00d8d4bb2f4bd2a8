// The node editor's tab button.
#include "kui/graph/graph/editor.h"

#include "kui/graph/graph/graph.h"
#include "kui/io.h"
#include "kui/widgets.h"

namespace kui_graph_graph {

std::string node_tab_icon(const Editor_Context* editor, graph::Node* node) {
    return editor ? kind_icon(editor->registry, node) : std::string();
}

}  // namespace kui_graph_graph

namespace kui {

Interaction command_tab_button(Context* ctx, kui_graph_graph::Editor_Context* editor, graph::Node* node) {
    if (!node) return 0;
    const std::string icon = kui_graph_graph::node_tab_icon(editor, node);
    std::string_view label = node->label;
    std::string_view tooltip_text;
    if (node->info) {
        if (label.empty()) label = node->info->label;
        tooltip_text = node->info->description;
    }
    // The node's id keeps two nodes of one label apart.
    push_id_ptr(ctx, node);
    const Interaction r = tab_button_with_tooltip(ctx, label, icon, tooltip_text, Widget_Flag::Clickable);
    pop_id(ctx);
    if (r & Interaction_Bit::Pressed) {
        if (editor && editor->graph) {
            graph::Context* g = editor->graph;
            g->active_node_id = node->id;
            if (node->z_index != g->top_z_index) node->z_index = ++g->top_z_index;
        }
        perform_shortcut(ctx, "switch-tab-to-parameters");
    }
    return r;
}

}  // namespace kui
