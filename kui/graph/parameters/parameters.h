#pragma once
// What the parameter panels offer the toolkit's parameter widgets: the
// bounds-override test, randomising a parameter, and the reset button drawn
// beside a parameter's row.
#include <cstdint>

#include "graph/graph.h"
#include "kui/kui.h"

namespace kui_graph_parameters {

// True when the node that owns the parameter (an exposed id of a subgraph
// node is followed to the inner node) overrides the parameter's bounds.
bool has_bounds_override(graph::Node* node, int64_t parameter_id);

// Gives every component a uniform value in [0, 1) of its range, drawn from
// the context's random generator; parameters without normalised components
// (strings among them) are left as they are.
void randomize_parameter(graph::Node* node, int64_t parameter_id);

}  // namespace kui_graph_parameters

namespace kui {

// The small button beside a parameter: reverts it to its default (Shift also
// clears a bounds override); with Ctrl+Shift held over it, randomises it.
Interaction reset_parameter_button(Context* ctx, graph::Node* node, uint64_t parameter_id);

}  // namespace kui
