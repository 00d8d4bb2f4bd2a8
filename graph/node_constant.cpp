// "Mod: Constant": a fixed signal, as one value, one unsigned value, three
// values or a checkbox.
#include "graph/kinds_internal.h"
#include "graph/node_modulators.h"

namespace graph {

using namespace kinds_detail;

namespace {

Signal constant_output(Node* node, f64) {
    Node_Constant* c = node_data<Node_Constant>(node);
    switch (c->mode) {
    case Constant_Node_Mode::Single_Component: {
        f64 v = c->value_single / 100;
        return {v, v, v};
    }
    case Constant_Node_Mode::Unsigned_Single_Component: {
        f64 v = (c->value_unsigned_single - 50) * 2 / 100;
        return {v, v, v};
    }
    case Constant_Node_Mode::Multi_Component: return {c->value[0] / 100, c->value[1] / 100, c->value[2] / 100};
    case Constant_Node_Mode::Checkbox: {
        f64 v = c->value_checkbox ? 1.0 : -1.0;
        return {v, v, v};
    }
    }
    return {0, 0, 0};
}

void constant_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* result) {
    std::string_view value_key = "value";
    switch (node_data<Node_Constant>(node)->mode) {
    case Constant_Node_Mode::Single_Component: value_key = "value_single"; break;
    case Constant_Node_Mode::Unsigned_Single_Component: value_key = "value_unsigned_single"; break;
    case Constant_Node_Mode::Multi_Component: value_key = "value"; break;
    case Constant_Node_Mode::Checkbox: value_key = "value_checkbox"; break;
    }
    modulator_parameters(tab, result, {"mode", value_key});
}

}  // namespace

Node_Info node_constant_info(Registry*) {
    using C = Parameter_Bounds_Clamp;
    Parameter_Info parameters[] = {
        param("mode", "Mode", "", 0, 0, 1, C::Soft, default_of(Constant_Node_Mode::Multi_Component),
              "The type of parameter which will be used as the outputted value"),
        param("value_single", "Value", "%", -100, 100, 1, C::Soft, default_of(0.0),
              "Outputted modulation value as a single component applied to all values"),
        param("value_unsigned_single", "Value", "%", 0, 100, 1, C::Soft, default_of(0.0),
              "Outputted modulation value as a single component applied to all values, unsigned value is between 0% and "
              "100%"),
        param("value", "Value", "%", -100, 100, 1, C::Soft, default_of(std::array<f64, 3>{0, 0, 0}), "Outputted modulation value"),
        param("value_checkbox", "Value", "", 0, 0, 1, C::Soft, default_of(false),
              "Outputted modulation value as a boolean applied to all values"),
    };
    Pin_Info outputs[] = {pin("Signal", signal_description)};
    Node_Info info = modulator_info(
        "Mod: Constant",
        "Generates a signal of a constant value which can be sent to pin-exposed parameters of other nodes.\n\nAllows synced "
        "parameters between nodes or acts a 'base' when used on the same input as other modulator nodes",
        parameters, {}, outputs);
    info.base.vtable.get_parameters = &constant_get_parameters;
    info.base.vtable.modulator_output = &constant_output;
    return clone_node_info(info);
}

}  // namespace graph
