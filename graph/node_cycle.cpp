// "Mod: Cycle": a ramp over the whole output range that repeats.
#include "graph/kinds_internal.h"
#include "graph/node_modulators.h"

namespace graph {

using namespace kinds_detail;

namespace {

Signal cycle_output(Node* node, f64 t) {
    Node_Cycle* c = node_data<Node_Cycle>(node);
    Signal s;
    for (size_t i = 0; i < 3; i++) {
        const f64 start = c->phase[i] / 360;
        f64 r = start;  // None (and unknown modes): the ramp stands still at its phase
        if (c->modes[i] == Cycle_Mode::Normal) r = modulator_frac(c->frequency[i] * t + start);
        if (c->modes[i] == Cycle_Mode::Inverted) r = 1 - modulator_frac(c->frequency[i] * t + start);
        s[i] = 2 * r - 1;
    }
    return s;
}

void cycle_get_parameters(Node*, std::string_view tab, std::vector<std::string>* result) {
    modulator_parameters(tab, result, {"modes.0", "modes.1", "modes.2", "frequency", "phase"});
}

}  // namespace

Node_Info node_cycle_info(Registry*) {
    using C = Parameter_Bounds_Clamp;
    using A = std::array<f64, 3>;
    Parameter_Info parameters[] = {
        param("modes.0", "Mode 1", "", 0, 0, 1, C::Soft, default_of(Cycle_Mode::Normal), "Mode for the first parameter output"),
        param("modes.1", "Mode 2", "", 0, 0, 1, C::Soft, default_of(Cycle_Mode::Normal), "Mode for the second parameter output"),
        param("modes.2", "Mode 3", "", 0, 0, 1, C::Soft, default_of(Cycle_Mode::Normal), "Mode for the third parameter output"),
        param("frequency", "Frequency", "Hz", 0.001, 10, 2, C::Soft, default_of(A{1, 1, 1}), "Frequency of the cycles"),
        param("phase", "Phase", "°", 0, 360, 1, C::Soft, default_of(A{180, 180, 180}), "Phase of the cycles"),
    };
    Pin_Info outputs[] = {pin("Signal", signal_description)};
    Node_Info info = modulator_info(
        "Mod: Cycle",
        "Outputs a constantly linearly increasing (or decreasing) value for the full range of the output parameter. This "
        "node can be used to quickly set up automatic rotations.",
        parameters, {}, outputs);
    info.base.vtable.get_parameters = &cycle_get_parameters;
    info.base.vtable.modulator_output = &cycle_output;
    return clone_node_info(info);
}

}  // namespace graph
