#pragma once
// "Shape: Transform": places the shapes plugged into its "Shapes" input with
// its own transform and unites them.
#include <string>
#include <vector>

#include "cindrova2/nodes/node_movable_fields.h"
#include "cindrova2/nodes/node_transform.h"
#include "graph/graph.h"

namespace nodes {

struct Node_Shape_Transform {
    graph::Node node;
    bool shape_active = false;
    NODES_MOVABLE_ROTATING_FIELDS
    Node_Transform transform;
    Node_Transform previous_transform;
    graph::Input_Pin* control_pin = nullptr;
};
BASE_REFLECT_DECLARE(Node_Shape_Transform);

void node_shape_transform_update(graph::Node* node);
// The kind has no tabs: every tab name lists the same rows.
void node_shape_transform_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

}  // namespace nodes
