#pragma once
// What the node editor offers the toolkit's node widgets: its context (the
// graph it edits and its registry of node kinds as the interface shows them)
// and the tab button that brings a node's parameters up.
#include <string_view>
#include <unordered_map>
#include <vector>

#include "graph/graph.h"
#include "kui/kui.h"

namespace kui_graph_graph {

using kui::Color_Id;

// A category of the add-node menu: its kinds in menu order.
struct Node_Kind_Category {
    std::string_view label;
    std::string_view icon;
    std::vector<graph::Type_Id> types;
};

// The node kinds as the interface shows them.
struct Node_Kind_Registry {
    // An icon base name of this node instance (drawn as "<name>_small"), or
    // empty: the kind's icon is taken then.
    std::string_view (*node_icon)(const void* data, graph::Node* node) = nullptr;
    const void* data = nullptr;
    std::unordered_map<graph::Type_Id, std::string_view> kind_icons;
    // The colour of each kind, a style colour so that it follows the theme.
    std::unordered_map<graph::Type_Id, Color_Id> kind_colors;
    std::vector<Node_Kind_Category> categories;
};

struct Editor_Context {
    graph::Context* graph = nullptr;
    const Node_Kind_Registry* registry = nullptr;
};

// The icon a node's tab shows: the instance's "<name>_small", else the kind's
// "<icon>_small", else empty.
std::string node_tab_icon(const Editor_Context* editor, graph::Node* node);

}  // namespace kui_graph_graph

namespace kui {

// A tab-row button for a node: pressing it makes the node the active one,
// brings it to the front and performs "switch-tab-to-parameters".
Interaction command_tab_button(Context* ctx, kui_graph_graph::Editor_Context* editor, graph::Node* node);

}  // namespace kui
