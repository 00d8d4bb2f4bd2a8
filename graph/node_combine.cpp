// "Mod: Combine" (adds, subtracts or multiplies two signals) and
// "Mod: Time Shift" (plays a signal at a shifted and scaled time). Both read
// other modulators through their input pins, raw and unclamped.
#include <algorithm>

#include "graph/kinds_internal.h"
#include "graph/node_modulators.h"

namespace graph {

using namespace kinds_detail;

namespace {

Signal pin_signal(Node* node, size_t index, f64 t) {
    if (index >= node->inputs.size()) return {0, 0, 0};
    return input_signal(&node->inputs[index]->base, t);
}

Signal combine_output(Node* node, f64 t) {
    Node_Combine* c = node_data<Node_Combine>(node);
    const Signal a = pin_signal(node, 0, t), b = pin_signal(node, 1, t);
    const f64 m = c->mix / 100;
    // At -100 % only A counts, at +100 % only B, at 0 % both at full weight.
    const f64 wa = std::min(1 - m, 1.0), wb = std::min(1 + m, 1.0);
    Signal s{0, 0, 0};
    for (size_t i = 0; i < 3; i++) {
        switch (c->mode) {
        case Combine_Mode::Add: s[i] = wa * a[i] + wb * b[i]; break;
        case Combine_Mode::Subtract: s[i] = wa * a[i] - wb * b[i]; break;
        case Combine_Mode::Multiply: s[i] = (wa * a[i]) * (wb * b[i]); break;
        }
    }
    return s;
}

void combine_get_parameters(Node*, std::string_view tab, std::vector<std::string>* result) {
    modulator_parameters(tab, result, {"mode", "mix"});
}

Signal time_shift_output(Node* node, f64 t) {
    Node_Time_Shift* s = node_data<Node_Time_Shift>(node);
    return pin_signal(node, 0, t * s->scale / 100 + s->offset);
}

void time_shift_get_parameters(Node*, std::string_view tab, std::vector<std::string>* result) {
    modulator_parameters(tab, result, {"offset", "scale"});
}

}  // namespace

Node_Info node_combine_info(Registry* registry) {
    using C = Parameter_Bounds_Clamp;
    Parameter_Info parameters[] = {
        param("mode", "Mode", "", 0, 0, 1, C::Soft, default_of(Combine_Mode::Add), "Means of which to combine the two modulators"),
        param("mix", "Mix", "%", -100, 100, 1, C::Soft, default_of(0.0),
              "Mix of the two inputs: -100% is the first input only, 100% is the second input only; 0% is an equal mix of "
              "the two"),
    };
    Pin_Info inputs[] = {pin("Signal A", "First modulator input signal", false, registry->compatible_types_modulator),
                         pin("Signal B", "Second modulator input signal", false, registry->compatible_types_modulator)};
    Pin_Info outputs[] = {pin("Signal", signal_description)};
    Node_Info info =
        modulator_info("Mod: Combine", "Combines the signal from two modulator nodes", parameters, inputs, outputs);
    info.base.vtable.get_parameters = &combine_get_parameters;
    info.base.vtable.modulator_output = &combine_output;
    return clone_node_info(info);
}

Node_Info node_time_shift_info(Registry* registry) {
    using C = Parameter_Bounds_Clamp;
    Parameter_Info parameters[] = {
        param("offset", "Temporal offset", "s", -2, 2, 3, C::Soft, default_of(0.0),
              "The amount of time in seconds that the input signal is offset by. This allows you to shift time forwards or "
              "backwards."),
        param("scale", "Temporal scale", "%", 0, 300, 2, C::Clamp_Min, default_of(100.0), "The speed at which time moves."),
    };
    Pin_Info inputs[] = {pin("Signal", "Modulator input signal.", false, registry->compatible_types_modulator)};
    Pin_Info outputs[] = {pin("Signal", "Signal to send to exposed parameter(s).")};
    Node_Info info = modulator_info(
        "Mod: Time Shift",
        "Shifts the signal of a modulator backwards or forwards in time. Useful for creating shapes that follow each "
        "others exact paths, but with a delay.",
        parameters, inputs, outputs);
    info.base.vtable.get_parameters = &time_shift_get_parameters;
    info.base.vtable.modulator_output = &time_shift_output;
    return clone_node_info(info);
}

}  // namespace graph
