// "Mod: ADSR": an attack-decay-sustain-release envelope switched by a
// checkbox, stepped once per evaluation pass.
#include <cmath>

#include "graph/kinds_internal.h"
#include "graph/node_modulators.h"

namespace graph {

using namespace kinds_detail;

namespace {

Node_Adsr* adsr(Node* node) { return node_data<Node_Adsr>(node); }

// Positive attack slopes start slowly and end steeply.
f64 rise_exponent(f64 s) { return s < 0 ? 1 / (1 - s) : s + 1; }
// Positive decay and release slopes fall quickly first.
f64 fall_exponent(f64 s) { return s > 0 ? 1 / (1 + s) : 1 - s; }

void adsr_update(Node* node) {
    defaults(node).update(node);
    Node_Adsr* a = adsr(node);
    if (!a->prev_active && a->active) {
        a->state = Node_Adsr_State::Attack;
        a->value = 0;
        a->elapsed = 0;
    } else if (a->prev_active && !a->active) {
        a->state = Node_Adsr_State::Release;
        a->release_value = a->value;
        a->elapsed = 0;
    }
    a->prev_active = a->active;

    switch (a->state) {
    case Node_Adsr_State::Attack:
        if (a->elapsed >= a->attack) {
            a->state = Node_Adsr_State::Decay;
            a->value = 1;
            a->elapsed = 0;
        } else {
            a->value = std::pow(a->elapsed / a->attack, rise_exponent(a->slopes[0]));
            a->elapsed += ADSR_TIME_STEP;
        }
        break;
    case Node_Adsr_State::Decay:
        if (a->elapsed >= a->decay) {
            a->state = Node_Adsr_State::Sustain;
            a->value = a->sustain;
            a->elapsed = 0;
        } else {
            f64 r = std::pow(1 - a->elapsed / a->decay, fall_exponent(a->slopes[1]));
            a->value = a->sustain + (1 - a->sustain) * r;
            a->elapsed += ADSR_TIME_STEP;
        }
        break;
    case Node_Adsr_State::Sustain: a->value = a->sustain; break;
    case Node_Adsr_State::Release:
        if (a->elapsed >= a->release) {
            a->state = Node_Adsr_State::None;
            a->value = 0;
            a->elapsed = 0;
        } else {
            f64 r = std::pow(1 - a->elapsed / a->release, fall_exponent(a->slopes[2]));
            a->value = a->release_value * r;
            a->elapsed += ADSR_TIME_STEP;
        }
        break;
    case Node_Adsr_State::None:
    default: a->value = 0; break;
    }
}

Signal adsr_output(Node* node, f64) {
    Node_Adsr* a = adsr(node);
    Signal s;
    for (size_t i = 0; i < 3; i++) s[i] = 2 * a->value * a->amount[i] / 100 + a->base[i] / 100;
    return s;
}

void adsr_get_parameters(Node*, std::string_view tab, std::vector<std::string>* result) {
    modulator_parameters(tab, result,
                         {"active", "#space", "base", "amount", "#space", "#envelope_preview", "attack", "decay", "sustain",
                          "release", "#space", "slopes"});
}

}  // namespace

Node_Info node_adsr_info(Registry*) {
    using C = Parameter_Bounds_Clamp;
    using A = std::array<f64, 3>;
    Parameter_Info parameters[] = {
        param("active", "Active", "", 0, 0, 1, C::Soft, default_of(false),
              "Triggers the envelope. When enabled the envelope is triggered and enters the 'attack' phase; when disabled "
              "the envelope enters the 'release' phase"),
        param("base", "Base", "%", -100, 100, 1, C::Soft, default_of(A{0, 0, 0}), "Center value for the parameter"),
        param("amount", "Amount", "%", -100, 100, 1, C::Soft, default_of(A{25, 25, 25}), "ADSR modifier amount for the value"),
        param("attack", "Attack", "s", 0, 4, 2, C::Clamp_Min, default_of(0.15), "Envelope's attack value"),
        param("decay", "Decay", "s", 0, 4, 2, C::Clamp_Min, default_of(0.2), "Envelope's decay value"),
        param("sustain", "Sustain", "", 0, 1, 1, C::Clamp_Both, default_of(0.5), "Envelope's sustain value"),
        param("release", "Release", "s", 0, 4, 2, C::Clamp_Min, default_of(0.2), "Envelope's release value"),
        param("slopes", "Slope", "", -5, 5, 1, C::Soft, default_of(A{0, 0, 0}), "Envelope's attack decay release slope"),
    };
    Pin_Info outputs[] = {pin("Signal", signal_description)};
    Node_Info info = modulator_info("Mod: ADSR", "Outputs the result of an ADSR envelope", parameters, {}, outputs);
    info.base.vtable.update = &adsr_update;
    info.base.vtable.get_parameters = &adsr_get_parameters;
    info.base.vtable.modulator_output = &adsr_output;
    return clone_node_info(info);
}

}  // namespace graph
