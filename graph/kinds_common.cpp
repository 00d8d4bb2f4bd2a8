// Shared pieces of the modulator and colour kinds and their registration.
#include <initializer_list>

#include "graph/kinds.h"
#include "graph/kinds_internal.h"
#include "graph/node_colors.h"
#include "graph/node_modulators.h"

namespace graph {

namespace kinds_detail {

const std::string_view modulator_tabs[2] = {"Output", "Main"};
const std::string_view signal_description = "Signal to send to exposed parameter(s)";

Parameter_Info param(std::string_view key, std::string_view label, std::string_view unit, f64 min, f64 max, f64 exponent,
                     Parameter_Bounds_Clamp clamp, Parameter_Default_Value def, std::string_view description) {
    Parameter_Info p;
    p.key = key;
    p.label = label;
    p.description = description;
    p.unit = unit;
    p.min = min;
    p.max = max;
    p.bounds_clamp = clamp;
    p.exponent = exponent;
    p.default_value = def;
    return p;
}

Pin_Info pin(std::string_view label, std::string_view description, bool singleton, std::span<const Type_Id> types) {
    Pin_Info p;
    p.base.label = label;
    p.base.description = description;
    p.base.singleton = singleton;
    p.base.compatible_types = types;
    return p;
}

void modulator_parameters(std::string_view tab, std::vector<std::string>* result,
                          std::initializer_list<std::string_view> main_list) {
    if (tab == "Output") {
        result->emplace_back("#modulator_output");
    } else if (tab == "Main") {
        for (std::string_view key : main_list) result->emplace_back(key);
    }
}

Node_Info modulator_info(std::string_view label, std::string_view description, std::span<Parameter_Info> parameters,
                         std::span<Pin_Info> inputs, std::span<Pin_Info> outputs) {
    Node_Info info;
    info.base.label = label;
    info.base.description = description;
    info.base.tabs = modulator_tabs;
    info.base.toggleable = true;
    info.parameters = parameters;
    info.input_pins = inputs;
    info.output_pins = outputs;
    return info;
}

const Node_Vtable& defaults(Node* node) { return node->info->registry->node_default_vtable; }

}  // namespace kinds_detail

bool register_modulator_kinds(Registry* registry, Modulator_Kind_Infos* infos, Type_Id midi_type) {
    const Type_Id first_seven[] = {
        base::type_of<Node_Constant>(), base::type_of<Node_Oscillator>(), base::type_of<Node_Adsr>(),
        base::type_of<Node_Cycle>(),    base::type_of<Node_Combine>(),    base::type_of<Node_Math>(),
        base::type_of<Node_Time_Shift>(),
    };
    auto list = [&](std::initializer_list<Type_Id> colour_kinds) {
        std::vector<Type_Id> types(std::begin(first_seven), std::end(first_seven));
        types.insert(types.end(), colour_kinds);
        if (midi_type) types.push_back(midi_type);
        return types;
    };
    registry->compatible_types_modulator = list({});
    registry->compatible_types_color = list({base::type_of<Node_Color>(), base::type_of<Node_Color_Selector>()});
    registry->compatible_types_color_gradient = list({base::type_of<Node_Color>(), base::type_of<Node_Color_Gradient>()});

    // Registering again must not rebuild the records the registry points at.
    if (registry->node_traits.count(base::type_of<Node_Constant>())) return true;

    infos->constant = node_constant_info(registry);
    infos->oscillator = node_oscillator_info(registry);
    infos->adsr = node_adsr_info(registry);
    infos->cycle = node_cycle_info(registry);
    infos->combine = node_combine_info(registry);
    infos->math = node_math_info(registry);
    infos->time_shift = node_time_shift_info(registry);
    infos->color_constant = node_color_info(registry);
    infos->color_selector = node_color_selector_info(registry);
    infos->color_gradient = node_color_gradient_info(registry);

    bool ok = true;
    ok &= registry_add_node<Node_Constant>(registry, &infos->constant);
    ok &= registry_add_node<Node_Oscillator>(registry, &infos->oscillator);
    ok &= registry_add_node<Node_Adsr>(registry, &infos->adsr);
    ok &= registry_add_node<Node_Cycle>(registry, &infos->cycle);
    ok &= registry_add_node<Node_Combine>(registry, &infos->combine);
    ok &= registry_add_node<Node_Math>(registry, &infos->math);
    ok &= registry_add_node<Node_Time_Shift>(registry, &infos->time_shift);
    // "Mod: MIDI" registers here, between Time Shift and the colour kinds.
    ok &= registry_add_node<Node_Color>(registry, &infos->color_constant);
    ok &= registry_add_node<Node_Color_Selector>(registry, &infos->color_selector);
    ok &= registry_add_node<Node_Color_Gradient>(registry, &infos->color_gradient);
    return ok;
}

}  // namespace graph
