#pragma once
// The graph section of the main window: the "Node Graph" header with its
// tool buttons and search box, the node-graph editor on the project's graph,
// and the requests the editor leaves (export nodes, import a dropped file
// into a node, make a node the current one of its kind).
#include <string_view>
#include <unordered_map>

#include "graph/graph.h"
#include "kui/graph/graph/editor.h"
#include "kui/graph/graph/graph.h"

namespace kui {
struct Context;
}
namespace kui_panel_tree {
struct Panel_Tree;
}

namespace cindrova2 {

struct Project;
struct UI_Node_Registry;

// One frame of the section in the panel tree's "graph" leaf; null while it
// fills the window.
void ui_graph_section(kui::Context* ctx, kui_panel_tree::Panel_Tree* tree);

// The UI node registry as the editor and the parameter panels take it: the
// icon and the colour of each kind, and the icon of node instances.
kui_graph_graph::Node_Kind_Registry make_node_kinds(const UI_Node_Registry* registry);
// The application's, made from *app().graphs.ui_nodes on first use.
const kui_graph_graph::Node_Kind_Registry& ui_node_kinds();

// The current node of the Camera kind (the node of current_camera_id, else
// the project's own camera) and of the Render kind (the node of
// current_render_node_id, else the last enabled Render node in graph order).
std::unordered_map<graph::Type_Id, graph::Node*> current_nodes(Project* project);

// Hands a file to a node: a Camera node takes it as its backplate, an
// Import node loads it; other nodes ignore it.
void ui_graph_import_file_to_node(graph::Node* node, std::string_view path);

// A new node of the first kind that imports the file, placed below the
// lowest node of the leftmost column, made active and handed the file; null
// (nothing changed) when no kind imports it.
graph::Node* add_node_for_file(kui::Context* ctx, graph::Context* g, std::string_view path);
// The "import-file" command: asks for a file and adds its node.
void import_file_command(kui::Context* ctx);
// The graph buffer of copied graph items: the serialised graph format.
const kui_graph_graph::Items_Codec& graph_items_codec();

}  // namespace cindrova2
