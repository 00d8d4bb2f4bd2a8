#pragma once
// Values that the widgets keep in range but a project file or a modulator
// need not: counts that size allocations, divisors, grid sizes that must
// match loaded data. Each kind with such values has a validate procedure
// (validate_node_simulation, validate_node_force_vector_field, ...) that
// repairs them, logs each repair and answers whether all was well; its
// update runs it every frame. The project reader calls validate_node_values
// on every node once the node's parameters and metadata are read.
#include "graph/graph.h"

namespace nodes {

// Runs the validate procedure of the node's kind; true for kinds without one.
bool validate_node_values(graph::Node* node);

}  // namespace nodes
