#include "cindrova2/nodes/node_shape_modifier.h"

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Shape_Modifier, (node, shape_active, type, thickness, offset, frequency, amplitude,
                                          shell_thickness, shell_alignment))

void node_shape_modifier_get_parameters(graph::Node* node, std::string_view, std::vector<std::string>* result) {
    using cindrova_simulator::Modifier_Type;
    const Node_Shape_Modifier* d = graph::node_data<Node_Shape_Modifier>(node);
    append_keys(result, {"shape_active", "type"});
    switch (d->type) {
    case Modifier_Type::Rounding: append_keys(result, {"thickness"}); break;
    case Modifier_Type::Golf_Ball: append_keys(result, {"frequency", "amplitude"}); break;
    case Modifier_Type::Invert: append_keys(result, {"offset"}); break;
    case Modifier_Type::Shell: append_keys(result, {"shell_alignment", "shell_thickness"}); break;
    }
}

bool register_node_shape_modifier(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Shape_Modifier_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Shape_Modifier_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Shape_Modifier, parameters);
    kind.vtable.get_parameters = &node_shape_modifier_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
