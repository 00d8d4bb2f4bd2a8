#pragma once
// Questions about the graph that the node kinds and the simulation set-up
// share: the evaluation-stack depth of a tree of shape nodes, the Simulation,
// Volume Processing, Render or Camera node a node is linked to, the pin behind
// an input and the input with a given label, a node's kind and fields by name;
// and the key listings of get_parameters, among them that of one
// post-modulation slot of the Volume Processing node.
//
// Kinds are told by their registered names ("Node_Shape_Blend") and their
// fields read by name through the records' reflection, so these helpers do not
// depend on the kinds' headers.
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"
#include "graph/queries.h"

namespace graph {

// The Volume Processing node reached from the node depth first along its
// inputs (direction 1) or outputs (2), the node itself first; a disabled or
// switched-off node ends the search behind it. Null when there is none.
// (The Simulation search is graph::find_linked_simulation_node.)
Node* find_linked_volume_node(Node* node, i64 direction);
// The same for the Render node, downstream only.
Node* find_linked_render_node(Node* node);
// The first pin linked to the pin that resolves through passthrough pins.
Pin* first_linked_pin(Pin* pin);
// The first input pin whose label is exactly the text, or null.
Input_Pin* find_input_pin(Node* node, std::string_view label);

}  // namespace graph

namespace nodes {

// The registered kind with the record name ("Node_Scene"), or null.
graph::Type_Id kind_type(graph::Registry* registry, std::string_view record_name);
// Whether the node's data is of the kind with that record name.
// A field of a node's data record by name, when it has that type; null otherwise.
void* node_field(graph::Node* node, std::string_view field, graph::Type_Id type);
template <class T> T* node_field(graph::Node* node, std::string_view field) {
    return static_cast<T*>(node_field(node, field, base::type_of<T>()));
}
// An integer or enumeration field of a node's data record by name; false when
// the record has no such field.
bool node_field_integer(graph::Node* node, std::string_view field, graph::i64* value);
// A number field of a node's data record by name (floating point, whole
// numbers, enumerations, graph::Integer); `fallback` when there is no node or
// no such field.
double node_number(graph::Node* node, std::string_view field, double fallback);

// The depth-first search of find_linked_volume_node for any kind, named by its
// registered name. Each node is visited once, so it ends on a cyclic graph.
graph::Node* find_linked_node(graph::Node* node, graph::i64 direction, std::string_view kind);

// The enabled Camera node reached upstream of a node (a Render node's camera), or null.
graph::Node* find_upstream_camera_node(graph::Node* node);

// Evaluation-stack depth of the tree of shape nodes rooted at the node: 0 for
// no node, a disabled or switched-off one, or an inactive shape. A link back
// to a node on the way from the root (a cycle) adds nothing, and so does a
// node of a kind that carries no shapes linked into a shape input (only a
// project file written outside the editor holds such a link). Asked about
// such a kind itself, it stops the program.
graph::i64 get_shape_node_stack_depth(graph::Node* node);
// The same for a node met behind a shape input: 0 for a kind that carries no shapes.
graph::i64 get_linked_shape_node_stack_depth(graph::Node* node);
// Whether the node's kind is a shape, a container of shapes or an Import node.
bool carries_shapes(graph::Node* node);

// Appends the keys to a get_parameters listing.
void append_keys(std::vector<std::string>* result, std::initializer_list<std::string_view> keys);

// Values of Modulation_Source_Elements_Combustion and
// Masking_Source_Elements_Combustion that the slot listing tests.
constexpr graph::i64 MODULATION_SOURCE_NOISE = 16;
constexpr graph::i64 MODULATION_SOURCE_CONSTANT = 17;
constexpr graph::i64 MASK_SOURCE_NONE = 0;
constexpr graph::i64 MASK_SOURCE_NOISE = 17;

// Appends the keys of post-modulation slot i from its active flag, its source
// and its mask source.
void append_modulation_keys(bool active, graph::i64 source, graph::i64 mask_source, graph::i64 i,
                            std::vector<std::string>* keys);
// The same from a slot record (fields active, source_combustion, mask_source).
template <class Slot> void append_modulation(const Slot& slot, graph::i64 i, std::vector<std::string>* keys) {
    append_modulation_keys(slot.active, graph::i64(slot.source_combustion), graph::i64(slot.mask_source), i, keys);
}

}  // namespace nodes
