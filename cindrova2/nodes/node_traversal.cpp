#include "cindrova2/nodes/node_traversal.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "base/panic.h"
#include "cindrova2/nodes/parameter_types.h"

namespace graph {

Node* find_linked_volume_node(Node* node, i64 direction) {
    return nodes::find_linked_node(node, direction, "Node_Volume");
}

Node* find_linked_render_node(Node* node) { return nodes::find_linked_node(node, 2, "Node_Render"); }

Pin* first_linked_pin(Pin* pin) {
    if (!pin) return nullptr;
    for (Pin* link : pin->raw_links)
        if (Pin* resolved = resolve_pin_passthrough(link, false)) return resolved;
    return nullptr;
}

Input_Pin* find_input_pin(Node* node, std::string_view label) {
    if (!node) return nullptr;
    for (Input_Pin* pin : node->inputs)
        if (pin->base.info && pin->base.info->label == label) return pin;
    return nullptr;
}

}  // namespace graph

namespace nodes {

namespace {

// The pins linked to a pin, subgraph boundaries replaced by what stands behind them.
std::vector<graph::Pin*> linked_pins(graph::Pin* pin) {
    std::vector<graph::Pin*> pins;
    for (graph::Pin* link : pin->raw_links) graph::flatten_passthrough_pins(&pins, link);
    return pins;
}

// A bool field of the node's record by name; true when the record has no such field.
bool flag_set(graph::Node* node, std::string_view field) {
    const bool* flag = node_field<bool>(node, field);
    return !flag || *flag;
}

// The nodes on the way from the root of a depth query to the node at hand: a
// link back to one of them closes a cycle (which a project file may hold) and
// adds nothing.
using Path = std::vector<graph::Node*>;

graph::i64 depth(graph::Node* node, Path* path);
graph::i64 linked_depth(graph::Node* node, Path* path);

graph::i64 depth_behind(graph::Input_Pin* input, Path* path) {
    if (!input) return 0;
    graph::Pin* linked = graph::first_linked_pin(&input->base);
    return linked ? linked_depth(linked->parent, path) : 0;
}

// Two or more branches need one stack slot more than the deepest but one.
graph::i64 children_depth(graph::Node* node, Path* path) {
    graph::Input_Pin* input = graph::find_input_pin(node, "Shapes");
    if (!input) input = graph::find_input_pin(node, "Mask Shapes");
    if (!input) return 0;
    std::vector<graph::i64> depths;
    for (graph::Pin* pin : linked_pins(&input->base)) {
        graph::i64 d = linked_depth(pin->parent, path);
        if (d > 0) depths.push_back(d);
    }
    if (depths.empty()) return 0;
    if (depths.size() == 1) return depths[0];
    std::sort(depths.begin(), depths.end(), std::greater<>());
    return std::max(depths[0], depths[1] + 1);
}

struct Shape_Kind {
    std::string_view name;
    std::string_view active_flag;  // empty: the kind has none
};

// Kinds whose depth is that of the shapes feeding them.
constexpr Shape_Kind container_kinds[] = {
    {"Node_Force_Line", "force_active"},     {"Node_Force_Noise", "force_active"},
    {"Node_Force_Point", "force_active"},    {"Node_Force_Toroidal", "force_active"},
    {"Node_Shape_Transform", "shape_active"}, {"Node_Emitter", "active"},
    {"Node_Force_Vector_Field", "force_active"}, {"Node_Collider", "collider_active"},
    {"Node_Particles_Emitter", "part_emitter_active"}, {"Node_Volume", ""},
};

// Kinds whose depth their own shape gives, with nothing behind them or one or
// two shapes behind them; each has a shape_active flag.
constexpr std::string_view shape_kinds[] = {"Node_Shape_Noise",    "Node_Shape_Primitive", "Node_Shape_Particles",
                                            "Node_Shape_Modifier", "Node_Shape_Blend",     "Node_Shape_Burst"};

}  // namespace

graph::Type_Id kind_type(graph::Registry* registry, std::string_view record_name) {
    if (!registry) return nullptr;
    auto found = registry->node_string_type_map.find(record_name);
    return found == registry->node_string_type_map.end() ? nullptr : found->second;
}

void* node_field(graph::Node* node, std::string_view field, graph::Type_Id type) {
    if (!node || !node->info || !node->info->type) return nullptr;
    const base::Field_Info* f = base::find_field(node->info->type, field);
    if (!f || f->type != type) return nullptr;
    return reinterpret_cast<char*>(node) + f->offset;
}

bool node_field_integer(graph::Node* node, std::string_view field, graph::i64* value) {
    if (!node || !node->info || !node->info->type) return false;
    const base::Field_Info* f = base::find_field(node->info->type, field);
    if (!f) return false;
    return base::read_integer(reinterpret_cast<char*>(node) + f->offset, f->type, value);
}

double node_number(graph::Node* node, std::string_view field, double fallback) {
    if (!node || !node->info || !node->info->type) return fallback;
    const base::Field_Info* f = base::find_field(node->info->type, field);
    if (!f) return fallback;
    const void* at = reinterpret_cast<const unsigned char*>(node) + f->offset;
    const base::Type_Id type = base::unwrap_named(f->type);
    if (type == base::type_of<double>()) return *static_cast<const double*>(at);
    if (type == base::type_of<float>()) return *static_cast<const float*>(at);
    int64_t value = 0;
    if (base::read_integer(at, type, &value)) return double(value);
    return fallback;
}

graph::Node* find_linked_node(graph::Node* node, graph::i64 direction, std::string_view kind) {
    if (!node || !node->info || (direction != 1 && direction != 2)) return nullptr;
    const graph::Type_Id type = kind_type(node->info->registry, kind);
    // The graph's walk visits each node once, so a cycle a project file holds ends it.
    return type ? graph::find_linked_node_of_type(node, graph::Direction(direction), type) : nullptr;
}

graph::Node* find_upstream_camera_node(graph::Node* node) { return find_linked_node(node, 1, "Node_Camera"); }

namespace {

graph::i64 depth_of_kind(graph::Node* node, Path* path) {
    const std::string_view name = kind_name(node);
    for (const Shape_Kind& k : container_kinds)
        if (name == k.name)
            return k.active_flag.empty() || flag_set(node, k.active_flag) ? children_depth(node, path) : 0;
    if (name == "Node_Import") return 1;
    // The set-up asks only about the kinds above; what a shape input links
    // to is sorted out before (linked_depth).
    if (std::find(std::begin(shape_kinds), std::end(shape_kinds), name) == std::end(shape_kinds))
        base::panic("Not yet supported or implemented");
    if (!flag_set(node, "shape_active")) return 0;
    if (name == "Node_Shape_Modifier") return depth_behind(graph::find_input_pin(node, "Shape"), path);
    if (name == "Node_Shape_Blend") {
        graph::Input_Pin* a = graph::find_input_pin(node, "Shape A");
        graph::Input_Pin* b = graph::find_input_pin(node, "Shape B");
        const bool both = a && b && graph::first_linked_pin(&a->base) && graph::first_linked_pin(&b->base);
        return both ? std::max(depth_behind(a, path), depth_behind(b, path) + 1) : 0;
    }
    if (name == "Node_Shape_Burst") {
        // Halves away from zero, as std::round does.
        return std::min<graph::i64>(graph::i64(std::round(node_number(node, "element_count", 0))), 1);
    }
    return 1;  // Noise, Primitive, Particles
}

// A node behind a shape input. The editor links only shape-carrying kinds
// there; a project file written elsewhere may hold another, which adds
// nothing instead of stopping the program.
graph::i64 linked_depth(graph::Node* node, Path* path) { return carries_shapes(node) ? depth(node, path) : 0; }

graph::i64 depth(graph::Node* node, Path* path) {
    if (!graph::node_is_enabled(node)) return 0;
    if (std::find(path->begin(), path->end(), node) != path->end()) return 0;
    path->push_back(node);
    const graph::i64 d = depth_of_kind(node, path);
    path->pop_back();
    return d;
}

}  // namespace

bool carries_shapes(graph::Node* node) {
    const std::string_view name = kind_name(node);
    if (name == "Node_Import") return true;
    for (const Shape_Kind& k : container_kinds)
        if (name == k.name) return true;
    return std::find(std::begin(shape_kinds), std::end(shape_kinds), name) != std::end(shape_kinds);
}

graph::i64 get_linked_shape_node_stack_depth(graph::Node* node) {
    return carries_shapes(node) ? get_shape_node_stack_depth(node) : 0;
}

graph::i64 get_shape_node_stack_depth(graph::Node* node) {
    Path path;
    return depth(node, &path);
}

void append_keys(std::vector<std::string>* result, std::initializer_list<std::string_view> keys) {
    for (std::string_view key : keys) result->emplace_back(key);
}

void append_modulation_keys(bool active, graph::i64 source, graph::i64 mask_source, graph::i64 i,
                            std::vector<std::string>* keys) {
    const std::string slot = "modulations." + std::to_string(i) + ".";
    auto key = [&](const char* field) { keys->push_back(slot + field); };
    auto curve = [&](graph::i64 n) { keys->push_back("#curve_data" + std::to_string(n)); };
    key("active");
    if (!active) return;
    key("source_combustion");
    key("target_combustion");
    key("operator_combustion");
    if (source == MODULATION_SOURCE_CONSTANT) key("constant_amplitude");
    if (source == MODULATION_SOURCE_NOISE || mask_source == MASK_SOURCE_NOISE) {
        for (const char* field : {"noise_seed", "noise_size", "noise_position", "noise_speed", "noise_octaves",
                                  "noise_lacunarity", "noise_gain"})
            key(field);
        keys->push_back("#noise_preview_" + std::to_string(i));
        curve(3 * i);
    }
    key("source_range");
    key("target_range");
    curve(3 * i + 1);
    key("mask_source");
    if (mask_source != MASK_SOURCE_NONE) {
        key("mask_source_range");
        key("mask_target_range");
        curve(3 * i + 2);
    }
}

}  // namespace nodes
