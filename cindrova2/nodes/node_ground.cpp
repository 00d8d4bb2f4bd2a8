#include "cindrova2/nodes/node_ground.h"

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Ground, (node, ground_style, ground_distance, ground_lit_radius, ground_shadow, ground_scale,
                                  ground_primary, ground_secondary))

void node_ground_get_parameters(graph::Node* node, std::string_view, std::vector<std::string>* result) {
    using cindrova_simulator::Ground_Style;
    const Node_Ground* d = graph::node_data<Node_Ground>(node);
    result->emplace_back("ground_style");
    if (d->ground_style == Ground_Style::None) return;
    append_keys(result, {"ground_distance", "ground_lit_radius", "ground_shadow"});
    switch (d->ground_style) {
    case Ground_Style::None: break;
    case Ground_Style::Grid: result->emplace_back("ground_scale"); break;
    case Ground_Style::Checkerboard:
    case Ground_Style::Noise: append_keys(result, {"ground_scale", "ground_primary", "ground_secondary"}); break;
    case Ground_Style::Uniform_Color: result->emplace_back("ground_primary"); break;
    }
}

bool register_node_ground(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Ground_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Ground_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Ground, parameters);
    kind.vtable.get_parameters = &node_ground_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
