#include "cindrova2/nodes/node_shape_noise.h"

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "graph/parameter.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Shape_Noise,
                    (node, shape_active, scale, seed, octaves, lacunarity, gain, amplitude, bias, animation_speed))

void node_shape_noise_get_parameters(graph::Node* node, std::string_view, std::vector<std::string>* result) {
    graph::node_data<Node_Shape_Noise>(node);
    for (graph::i64 i = 0; i < node->info->parameter_count; i++)
        if (const graph::Parameter_Info* p = graph::get_parameter_info(node, i)) result->emplace_back(p->key);
    result->emplace_back("#noise_preview");
}

bool register_node_shape_noise(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Shape_Noise_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Shape_Noise_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Shape_Noise, parameters);
    kind.vtable.get_parameters = &node_shape_noise_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
