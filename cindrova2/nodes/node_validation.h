#pragma once
// Values that the widgets keep in range but a project file or a modulator
// need not: counts that size allocations, divisors, grid sizes that must
// match loaded data. Each kind with such values has a validate procedure
// (validate_node_simulation, validate_node_force_vector_field, ...) that
// repairs them, logs each repair and answers whether all was well; its
// update runs it every frame. The project reader calls validate_node_values
// on every node once the node's parameters and metadata are read.
#include <string_view>

#include "graph/graph.h"
#include "graph/types.h"

namespace nodes {

// Runs the validate procedure of the node's kind; true for kinds without one.
bool validate_node_values(graph::Node* node);

// Keeps a whole-number parameter that sizes or counts something within
// lo..hi (a value that is not a number becomes lo); a change is logged with
// the kind's label and the parameter's name. Answers true when it was fine.
bool keep_count_in_range(graph::Integer* value, graph::f64 lo, graph::f64 hi, std::string_view kind,
                         std::string_view what);

}  // namespace nodes
