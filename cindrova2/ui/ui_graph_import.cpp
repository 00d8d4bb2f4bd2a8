// Files brought into the graph: File > Import... asks for a file and makes a
// node of the first kind that imports it, below the nodes of the leftmost
// column; a file no kind takes is ignored.
#include <algorithm>
#include <limits>

#include "cindrova2/app/app.h"
#include "cindrova2/project/project.h"
#include "cindrova2/ui/ui_graph.h"
#include "graph/queries.h"
#include "kui/graph/graph/graph.h"
#include "kui/shortcuts.h"

namespace cindrova2 {

namespace kgg = kui_graph_graph;


graph::Node* add_node_for_file(kui::Context* ctx, graph::Context* g, std::string_view path) {
    if (!g || !g->registry) return nullptr;
    graph::Node_Info_Base* kind = kgg::kind_for_file(g->registry, path);
    if (!kind) return nullptr;
    graph::Node* node = graph::new_node(g->registry, kind->type);
    if (!node) return nullptr;
    kgg::add_new_node(g, node);
    // Below the lowest node of the leftmost column.
    double cx = std::numeric_limits<double>::infinity(), cy = -std::numeric_limits<double>::infinity(), height = 0;
    for (graph::Node* n : g->nodes) {
        if (n->pos[0] < cx + 40 && n->pos[1] > cy) {
            cx = n->pos[0];
            cy = n->pos[1];
            height = double(std::max(n->inputs.size(), n->outputs.size()) + 1) * 22 + 24;
        }
    }
    node->pos = {cx, cy + height};
    if (ctx) kui::perform_shortcut(ctx, "center-graph-on-selection");
    ui_graph_import_file_to_node(node, path);
    return node;
}

void import_file_command(kui::Context* ctx) {
    graph::Registry* r = app().registry;
    if (!r || !app().current) return;
    File_Dialog_Request request;
    request.title = "Select File To Import";
    for (std::string_view ext : graph::get_all_importable_file_extensions(r))
        request.filters.push_back({"Asset", std::string(ext)});
    choose_file(request, [ctx](const std::string& path) {
        Project* p = app().current;
        if (!p || !p->graph) return;
        // A file no node kind takes is ignored.
        add_node_for_file(ctx, p->graph, path);
    });
}

}  // namespace cindrova2
