#include "cindrova2/nodes/node_shape_blend.h"

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Shape_Blend, (node, shape_active, type, range, smoothness, amplitude, bias, weight))

void node_shape_blend_get_parameters(graph::Node* node, std::string_view, std::vector<std::string>* result) {
    using cindrova_simulator::Blend_Type;
    const Node_Shape_Blend* d = graph::node_data<Node_Shape_Blend>(node);
    append_keys(result, {"shape_active", "type"});
    switch (d->type) {
    case Blend_Type::Union:
    case Blend_Type::Intersection: break;
    case Blend_Type::Smooth_Union:
    case Blend_Type::Smooth_Intersection: append_keys(result, {"smoothness"}); break;
    case Blend_Type::Subtraction: append_keys(result, {"bias"}); break;
    case Blend_Type::Smooth_Subtraction: append_keys(result, {"smoothness", "bias"}); break;
    case Blend_Type::Add: append_keys(result, {"range", "bias", "amplitude"}); break;
    case Blend_Type::Morph: append_keys(result, {"weight"}); break;
    }
}

bool register_node_shape_blend(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Shape_Blend_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Shape_Blend_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Shape_Blend, parameters);
    kind.vtable.get_parameters = &node_shape_blend_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
