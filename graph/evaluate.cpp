// Parameter override pins and the per-frame evaluation. The evaluation here
// applies automations and runs the node updates; driving parameter pins from
// their modulators is added with the modulation work, in this file.
#include "graph/evaluate.h"

#include <set>

#include "graph/automation.h"
#include "graph/internal.h"
#include "graph/subgraph.h"

namespace graph {

// ---------------------------------------------------------------------------
// Parameter pins

std::vector<i64> get_all_param_idxs(Node* node) {
    std::vector<i64> ids;
    for (i64 i = 0; i < node->info->parameter_count; i++) ids.push_back(i);
    if (Subgraph_Part* part = get_subgraph_part(node))
        for (const Exposed_Parameter& e : part->exposed) ids.push_back(EXPOSED_PARAMETER_BASE + e.index);
    return ids;
}

void add_parameter_pin(Node* node, i64 id) {
    Resolved_Parameter r;
    if (!resolve_parameter(node, id, &r)) return;
    Registry* registry = node->info->registry;
    Type_Id v = r.info->default_value.type;
    Type_Id s = get_parameter_storage_type(v);
    std::span<const Type_Id> types;
    bool singleton = false;
    if (v == base::type_of<Color_Rgb_Gradient>() || v == base::type_of<Color_Rgba_Gradient>()) {
        types = registry->compatible_types_color_gradient;
        singleton = true;
    } else if (v == base::type_of<Color_Rgb>() || v == base::type_of<Color_Rgba>()) {
        types = registry->compatible_types_color;
    } else if (detail::is_float_storage(s) || s == base::type_of<bool>() || s == base::type_of<Parameter_Enum>()) {
        types = registry->compatible_types_modulator;
    }
    if (node->parameter_pins.count(id)) remove_parameter_pin(node, id);
    Pin_Info_Base* info = new_pin_info(registry, r.info->label, "Parameter override", types, singleton);
    info->param_idx = id + 1;
    Input_Pin* pin = add_input_pin(node, info);
    node->parameter_pins[id] = pin;
    // Parameter pins end the inputs, in parameter order.
    std::set<Input_Pin*> parameter_pins;
    for (auto& [pid, p] : node->parameter_pins) parameter_pins.insert(p);
    std::erase_if(node->inputs, [&](Input_Pin* p) { return parameter_pins.count(p) > 0; });
    for (i64 pid : get_all_param_idxs(node)) {
        auto found = node->parameter_pins.find(pid);
        if (found != node->parameter_pins.end()) node->inputs.push_back(found->second);
    }
}

void remove_parameter_pin(Node* node, i64 id) {
    auto found = node->parameter_pins.find(id);
    if (found == node->parameter_pins.end()) return;
    Input_Pin* pin = found->second;
    node->parameter_pins.erase(found);
    remove_pin(node, &pin->base);
}

}  // namespace graph
