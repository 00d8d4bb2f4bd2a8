#include "cindrova2/nodes/node_skybox.h"

#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Skybox, (node, background_style, background_color, background_secondary_color,
                                  background_intensity, background_atm_MIE, background_atm_RAYLEIGH,
                                  background_atm_color, background_shade_min, background_shade_max))

void node_skybox_get_parameters(graph::Node* node, std::string_view, std::vector<std::string>* result) {
    using cindrova_simulator::Background_Style;
    const Node_Skybox* d = graph::node_data<Node_Skybox>(node);
    result->emplace_back("background_style");
    switch (d->background_style) {
    case Background_Style::None: break;
    case Background_Style::Uniform_Color: append_keys(result, {"background_color", "background_intensity"}); break;
    case Background_Style::Atmosphere:
        append_keys(result,
                    {"background_atm_color", "background_intensity", "background_atm_MIE", "background_atm_RAYLEIGH"});
        break;
    case Background_Style::Shade:
        append_keys(result, {"background_color", "background_secondary_color", "background_intensity",
                             "background_shade_min", "background_shade_max"});
        break;
    }
}

bool register_node_skybox(graph::Registry* registry) {
    static const graph::Parameter_Info parameters[] = {
#include "cindrova2/nodes/tables/Node_Skybox_parameters.inc"
    };
#include "cindrova2/nodes/tables/Node_Skybox_info.inc"
    Table_Kind kind = NODES_TABLE_KIND(Node_Skybox, parameters);
    kind.vtable.get_parameters = &node_skybox_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
