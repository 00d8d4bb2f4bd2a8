#include "cindrova2/nodes/node_shape_transform.h"

#include "cindrova2/nodes/kinds.h"
#include "base/reflect_large.h"
#include "cindrova2/nodes/node_tables.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Shape_Transform,
                    (node, shape_active, NODES_MOVABLE_ROTATING_NAMES, transform, previous_transform))

namespace {

#include "cindrova2/nodes/tables/Node_Shape_Transform_info.inc"
const graph::Parameter_Info shape_transform_parameters[] = {
#include "cindrova2/nodes/tables/Node_Shape_Transform_parameters.inc"
};

}  // namespace

void node_shape_transform_update(graph::Node* node) {
    update_movable_transform(movable_fields(graph::node_data<Node_Shape_Transform>(node)));
}

void node_shape_transform_get_parameters(graph::Node* node, std::string_view, std::vector<std::string>* result) {
    Node_Shape_Transform* t = graph::node_data<Node_Shape_Transform>(node);
    result->emplace_back("shape_active");
    append_transform_params(movable_fields(t), result);
}

bool register_node_shape_transform(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Shape_Transform, shape_transform_parameters);
    kind.vtable = {.update = &node_shape_transform_update, .get_parameters = &node_shape_transform_get_parameters};
    return register_table_kind(registry, kind);
}

}  // namespace nodes
