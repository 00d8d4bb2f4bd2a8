#pragma once
// Questions asked of a graph: single nodes of a kind, counts, instance
// limits, connected nodes, tabs, importable extensions, safe names. Walks
// descend into subgraph nodes and end on cyclic graphs.
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace graph {

// The data record of the only enabled node of the kind in the graph and its
// enabled subgraphs; null when there is none or more than one. The
// find_single_*_node procedures of the node kinds are this with their type.
Node* find_single_node(Context* graph, Type_Id type);
template <class T> T* find_single_node(Context* graph) {
    Node* n = find_single_node(graph, base::type_of<T>());
    return n ? node_data<T>(n) : nullptr;
}
// The finders and collectors of the application's kinds, found by their type
// names in the graph's registry ("Node_Simulation", ...): each answers the
// node's data record (which begins with the node) or null.
Node* find_single_simulation_node(Context* graph);     // Node_Simulation
Node* find_single_scene_node(Context* graph);          // Node_Scene
Node* find_single_shading_node(Context* graph);        // Node_Shading
Node* find_single_volume_node(Context* graph);         // Node_Volume ("Volume Processing")
Node* find_single_render_node(Context* graph);         // Node_Render
Node* find_single_vector_field_node(Context* graph);   // Node_Force_Vector_Field
void collect_render_nodes(Context* graph, std::vector<Node*>* result);  // Node_Render
void collect_camera_nodes(Context* graph, std::vector<Node*>* result);  // Node_Camera
Node* find_linked_simulation_node(Node* node, i64 direction);           // 1 upstream, 2 downstream

// Appends every enabled node of the kind (subgraphs first).
void collect_nodes_of_type(Context* graph, Type_Id type, std::vector<Node*>* result);
void collect_all_nodes(Context* graph, std::vector<Node*>* result);
i64 count_nodes_of_type(Context* graph, Type_Id type);

struct Instance_Limit {
    std::string message;
    bool ok = true;
};
Instance_Limit check_node_instance_limit(Context* graph, Type_Id type);

enum class Direction : i64 { Upstream = 1, Downstream = 2 };
void get_all_connected_graph_nodes_no_duplicate(Node* node, Direction direction, std::vector<Node*>* result,
                                                bool include_disabled);
// The first enabled node of the kind reached through links depth first, or null.
Node* find_linked_node_of_type(Node* node, Direction direction, Type_Id type);

std::vector<std::string> get_node_tabs(Node* node, bool add_empty_tab);
std::string_view strip_tab_name_prefix(std::string_view name);
std::vector<std::string_view> get_all_importable_file_extensions(Registry* registry);
std::string safe_name(std::string_view label);

// The first node with the id in the graph or, depth first, its subgraphs.
Node* find_node_by_id_recursive(Context* graph, u64 id);

}  // namespace graph
