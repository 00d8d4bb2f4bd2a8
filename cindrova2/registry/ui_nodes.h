#pragma once
// What the user interface knows of the node kinds: an icon and a header
// colour per node data type, the 16 categories of the node creation menu, and
// the icon of node instances whose icon follows their data.
//
// The kinds are named by their registered names; the type ids are taken from
// the graph registry once the kinds are registered.
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "cindrova2/app/app.h"
#include "graph/graph.h"

namespace cindrova2 {

struct Node_Category {
    std::string_view name;
    std::string_view icon;
    std::span<const graph::Type_Id> types;   // in menu order
};

// One row of the category table, its kinds by registered name.
struct Node_Category_Text {
    std::string_view name;
    std::string_view icon;
    std::span<const std::string_view> kinds;
};
constexpr int NODE_CATEGORY_COUNT = 16;
std::span<const Node_Category_Text> node_category_texts();

// The categories with the type ids of their registered kinds (a kind not
// registered is left out), resolved by resolve_node_categories; before that
// every category is empty.
std::span<const Node_Category> node_categories();
void resolve_node_categories(graph::Registry* registry);

struct UI_Node_Info {
    std::string_view icon;    // icon base name
    std::string_view color;   // the header colour, a kui::Color_Id value name
};

// One row of the icon table.
struct UI_Node_Info_Text {
    std::string_view kind;    // registered name (Node_Shape_Bitmap has a row but no registration)
    UI_Node_Info info;
};
constexpr int UI_NODE_INFO_COUNT = 44;
std::span<const UI_Node_Info_Text> ui_node_info_texts();

struct UI_Node_Registry;
using Node_Icon_Getter = std::string_view (*)(const UI_Node_Registry* registry, graph::Node* node);

struct UI_Node_Registry {
    std::unordered_map<graph::Type_Id, UI_Node_Info> infos;
    std::span<const Node_Category> categories;
    Node_Icon_Getter get_node_icon = nullptr;
};

// The icons of the registered kinds, the categories and the instance icon
// procedure.
UI_Node_Registry init_ui_node_registry(graph::Registry* registry);
// The application's UI node registry, app().graphs.ui_nodes, is filled at
// start-up from the above.

// The icon of a node instance whose icon depends on its data (Shape: Blend by
// its blend type, Shape: Primitive by its primitive, Mod: MIDI by its control
// type); empty for every other node: the caller then takes the kind's icon.
std::string_view get_ui_node_icon(const UI_Node_Registry* registry, graph::Node* node);

// The instance icon, else the kind's icon; empty when the kind has none.
std::string_view node_icon(const UI_Node_Registry* registry, graph::Node* node);

}  // namespace cindrova2
