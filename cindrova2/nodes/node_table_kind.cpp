#include "cindrova2/nodes/node_table_kind.h"

#include <cmath>

#include "base/log.h"

namespace nodes {

bool register_table_kind(graph::Registry* registry, graph::Type_Id type, graph::Node_Info* info, const Table_Kind& kind,
                         const graph::Node_Vtable& operations) {
    if (!info->base.type && info->parameters.empty()) {
        info->base = tables::info_base(*kind.text);
        info->base.vtable = operations;
        info->parameters = kind.parameters;
        if (!kind.inputs.empty()) info->input_pins = tables::make_pins(kind.inputs);
        if (!kind.outputs.empty()) info->output_pins = tables::make_pins(kind.outputs);
    }
    if (!graph::registry_add_node(registry, type, info)) return false;
    tables::resolve_compatible_types(registry);
    return true;
}

bool keep_count_in_range(graph::Integer* value, graph::f64 lo, graph::f64 hi, std::string_view kind, std::string_view what) {
    const graph::f64 n = value->value;
    if (std::isfinite(n) && n >= lo && n <= hi) return true;
    const graph::f64 fixed = std::isfinite(n) && n > hi ? hi : lo;
    log_warn("%.*s: %.*s %g is unusable, set to %g", int(kind.size()), kind.data(), int(what.size()), what.data(), n,
             fixed);
    value->value = fixed;
    return false;
}

}  // namespace nodes
