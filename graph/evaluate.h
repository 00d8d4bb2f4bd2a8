#pragma once
// Parameter override pins (through which modulators drive a parameter) and
// the per-frame evaluation of a graph.
#include <vector>

#include "graph/graph.h"

namespace graph {

// Makes the parameter's pin: label from the descriptor, "Parameter override",
// compatible kinds by value type; parameter pins end the inputs in parameter order.
void add_parameter_pin(Node* node, i64 id);
void remove_parameter_pin(Node* node, i64 id);
// 0 .. parameter_count - 1, then 100000 + index of each exposed item.
std::vector<i64> get_all_param_idxs(Node* node);

// The per-frame evaluation, update_all_nodes, is declared in graph/modulation.h.

}  // namespace graph
