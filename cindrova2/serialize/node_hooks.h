#pragma once
// What the node kinds ask of the reader and the writer. The kinds live in a
// package above this one, so they are reached through weak declarations: a
// program that links the kinds gets their procedures, one that links only
// the graph model (tools, tests with kinds of their own) reads by labels
// alone and repairs nothing.
#include <cstdint>
#include <string_view>

#include "graph/graph.h"

namespace nodes {

// Repairs values that a file may carry but the kind cannot use; true when
// nothing had to be repaired.
__attribute__((weak)) bool validate_node_values(graph::Node* node);
// The position of an output pin among its node's outputs; -1 when absent.
__attribute__((weak)) int64_t output_pin_position(graph::Node* node, const graph::Output_Pin* pin);
// The output a saved link lands on: the pin at the saved position when its
// label matches, else the first output with the label; null when none has it.
__attribute__((weak)) graph::Output_Pin* find_output_pin_for_link(graph::Node* node, std::string_view label,
                                                                  int64_t position);

}  // namespace nodes

namespace serialize {

// The link metadata key holding the output pin's position, written only for
// a pin that its label alone would not find (an earlier output has the same label).
constexpr std::string_view LINK_FROM_POSITION_KEY = "from_position";

}  // namespace serialize
