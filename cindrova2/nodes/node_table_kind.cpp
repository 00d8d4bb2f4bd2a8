#include "cindrova2/nodes/node_table_kind.h"

namespace nodes {

bool register_table_kind(graph::Registry* registry, graph::Type_Id type, graph::Node_Info* info, const Table_Kind& kind) {
    if (!info->base.type && info->parameters.empty()) {
        info->base = tables::info_base(*kind.text);
        info->base.vtable = kind.operations;
        info->parameters = kind.parameters;
        if (!kind.inputs.empty()) info->input_pins = tables::make_pins(kind.inputs);
        if (!kind.outputs.empty()) info->output_pins = tables::make_pins(kind.outputs);
    }
    if (!graph::registry_add_node(registry, type, info)) return false;
    tables::resolve_compatible_types(registry);
    return true;
}

}  // namespace nodes
