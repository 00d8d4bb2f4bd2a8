#include "graph/queries.h"

#include <algorithm>
#include <set>

#include "base/log.h"
#include "graph/subgraph.h"

namespace graph {

namespace {

// The inner graph of a subgraph node, unless the walk has been there: a graph
// that holds itself is walked once.
Context* inner_graph(Node* node, std::vector<Context*>* seen) {
    Subgraph_Part* part = get_subgraph_part(node);
    if (!part || !part->graph) return nullptr;
    if (std::find(seen->begin(), seen->end(), part->graph) != seen->end()) return nullptr;
    seen->push_back(part->graph);
    return part->graph;
}

// Answers through *result; false when more than one was found.
bool find_single(Context* graph, Type_Id type, Node** result, std::vector<Context*>* seen) {
    for (Node* n : graph->nodes) {
        if (!node_is_enabled(n)) continue;
        if (Context* inner = inner_graph(n, seen)) {
            Node* found = nullptr;
            if (!find_single(inner, type, &found, seen)) return false;
            if (found) {
                if (*result) return false;
                *result = found;
            }
        }
        if (n->info->type == type) {
            if (*result) return false;
            *result = n;
        }
    }
    return true;
}

void collect(Context* graph, Type_Id type, std::vector<Node*>* result, std::vector<Context*>* seen) {
    for (Node* n : graph->nodes) {
        if (Context* inner = inner_graph(n, seen)) collect(inner, type, result, seen);
        if (node_is_enabled(n) && n->info->type == type) result->push_back(n);
    }
}

void collect_all(Context* graph, std::vector<Node*>* result, std::vector<Context*>* seen) {
    for (Node* n : graph->nodes) {
        result->push_back(n);
        if (Context* inner = inner_graph(n, seen)) collect_all(inner, result, seen);
    }
}

i64 count(Context* graph, Type_Id type, std::vector<Context*>* seen) {
    i64 n = 0;
    for (Node* node : graph->nodes) {
        if (!node_is_enabled(node)) continue;
        if (Context* inner = inner_graph(node, seen)) n += count(inner, type, seen);
        if (node->info->type == type) n += 1;
    }
    return n;
}

Node* find_by_id(Context* graph, u64 id, std::vector<Context*>* seen) {
    for (Node* n : graph->nodes) {
        if (n->id == id) return n;
        if (Context* inner = inner_graph(n, seen))
            if (Node* found = find_by_id(inner, id, seen)) return found;
    }
    return nullptr;
}

void connected(Node* node, Direction direction, std::vector<Node*>* result, bool include_disabled) {
    if (!node) return;
    if (!node_is_enabled(node) && !include_disabled) return;
    if (std::find(result->begin(), result->end(), node) != result->end()) return;
    result->push_back(node);
    auto walk = [&](Pin* pin) {
        std::vector<Pin*> pins;
        for (Pin* l : pin->raw_links) flatten_passthrough_pins(&pins, l);
        for (Pin* p : pins) connected(p->parent, direction, result, include_disabled);
    };
    if (direction == Direction::Upstream)
        for (size_t i = 0; i < node->inputs.size(); i++) walk(&node->inputs[i]->base);
    else
        for (size_t i = 0; i < node->outputs.size(); i++) walk(&node->outputs[i]->base);
}

std::string_view trim(std::string_view s) {
    auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    while (!s.empty() && space(s.front())) s.remove_prefix(1);
    while (!s.empty() && space(s.back())) s.remove_suffix(1);
    return s;
}

}  // namespace

Node* find_single_node(Context* graph, Type_Id type) {
    std::vector<Context*> seen{graph};
    Node* result = nullptr;
    return find_single(graph, type, &result, &seen) ? result : nullptr;
}

void collect_nodes_of_type(Context* graph, Type_Id type, std::vector<Node*>* result) {
    std::vector<Context*> seen{graph};
    collect(graph, type, result, &seen);
}

void collect_all_nodes(Context* graph, std::vector<Node*>* result) {
    std::vector<Context*> seen{graph};
    collect_all(graph, result, &seen);
}

i64 count_nodes_of_type(Context* graph, Type_Id type) {
    std::vector<Context*> seen{graph};
    return count(graph, type, &seen);
}

Instance_Limit check_node_instance_limit(Context* graph, Type_Id type) {
    Registry* registry = graph->registry;
    auto found = registry->node_traits.find(type);
    if (found == registry->node_traits.end()) {
        log_error("instance limit of a node kind that is not registered");
        return {"", false};
    }
    Node_Info_Base* info = found->second.info;
    if (info->max_instances <= 0) return {"", true};
    Context* root = registry->get_root_graph_context ? registry->get_root_graph_context() : nullptr;
    if (!root) root = graph;
    i64 n = count_nodes_of_type(root, type);
    if (n >= info->max_instances)
        return {base::format("There can only be a maximum of %lld %.*s node%s", (long long)info->max_instances,
                             int(info->label.size()), info->label.data(), info->max_instances != 1 ? "s" : ""),
                false};
    return {"", true};
}

void get_all_connected_graph_nodes_no_duplicate(Node* node, Direction direction, std::vector<Node*>* result,
                                                bool include_disabled) {
    connected(node, direction, result, include_disabled);
}

Node* find_linked_node_of_type(Node* node, Direction direction, Type_Id type) {
    std::vector<Node*> reached;
    connected(node, direction, &reached, false);
    for (size_t i = 0; i < reached.size(); i++)
        if (reached[i]->info->type == type) return reached[i];
    return nullptr;
}

std::vector<std::string> get_node_tabs(Node* node, bool add_empty_tab) {
    std::vector<std::string> tabs;
    node->vtable->get_tabs(node, &tabs);
    if (tabs.empty() && add_empty_tab) tabs.emplace_back();
    return tabs;
}

std::string_view strip_tab_name_prefix(std::string_view name) {
    if (name.starts_with("#attention"))
        name.remove_prefix(10);
    else if (name.starts_with("#hidden"))
        name.remove_prefix(7);
    else
        return name;
    name = trim(name);
    size_t space = name.find(' ');
    if (space != std::string_view::npos) name = name.substr(0, space);
    return trim(name);
}

std::vector<std::string_view> get_all_importable_file_extensions(Registry* registry) {
    std::set<std::string_view> set;
    for (Type_Id type : registry->kinds_in_order)
        for (std::string_view ext : registry->node_traits[type].info->import_file_ext) set.insert(ext);
    return {set.begin(), set.end()};
}

std::string safe_name(std::string_view label) {
    std::string out;
    for (char ch : label) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'))
            out += char(c);
        else if (c >= 'A' && c <= 'Z')
            out += char(c - 'A' + 'a');
        else if (c == '&' || c == '+')
            out += "and";
        else if (!out.empty() && out.back() != '_')
            out += '_';
    }
    return out;
}

static Type_Id kind_named(Registry* registry, std::string_view name) {
    if (!registry) return nullptr;
    auto found = registry->node_string_type_map.find(name);
    return found == registry->node_string_type_map.end() ? nullptr : found->second;
}

static Node* find_single_named(Context* graph, std::string_view name) {
    Type_Id type = kind_named(graph->registry, name);
    return type ? find_single_node(graph, type) : nullptr;
}

Node* find_single_simulation_node(Context* graph) { return find_single_named(graph, "Node_Simulation"); }
Node* find_single_scene_node(Context* graph) { return find_single_named(graph, "Node_Scene"); }
Node* find_single_shading_node(Context* graph) { return find_single_named(graph, "Node_Shading"); }
Node* find_single_volume_node(Context* graph) { return find_single_named(graph, "Node_Volume"); }
Node* find_single_render_node(Context* graph) { return find_single_named(graph, "Node_Render"); }
Node* find_single_vector_field_node(Context* graph) { return find_single_named(graph, "Node_Force_Vector_Field"); }

void collect_render_nodes(Context* graph, std::vector<Node*>* result) {
    if (Type_Id type = kind_named(graph->registry, "Node_Render")) collect_nodes_of_type(graph, type, result);
}

void collect_camera_nodes(Context* graph, std::vector<Node*>* result) {
    if (Type_Id type = kind_named(graph->registry, "Node_Camera")) collect_nodes_of_type(graph, type, result);
}

Node* find_linked_simulation_node(Node* node, i64 direction) {
    if (!node || !node->info) return nullptr;
    Type_Id type = kind_named(node->info->registry, "Node_Simulation");
    return type ? find_linked_node_of_type(node, Direction(direction), type) : nullptr;
}

Node* find_node_by_id_recursive(Context* graph, u64 id) {
    std::vector<Context*> seen{graph};
    return find_by_id(graph, id, &seen);
}

}  // namespace graph
