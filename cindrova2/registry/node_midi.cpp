// "Mod: MIDI": levels from the MIDI state table, MIDI learn from the frame's
// last message, and the signal made from the levels.
#include "cindrova2/registry/node_midi.h"

#include <algorithm>
#include <cmath>

#include "base/reflect_define.h"
#include "graph/kinds_internal.h"
#include "graph/modulation.h"
#include "graph/parameter.h"

namespace cindrova2 {

BASE_REFLECT_RECORD(Node_Midi, (node, node_width, control_type, attenuation, base, amount, decay_rate, note, control_id,
                                channel, base_solo_copy, base_solo, amount_solo, decay_rate_solo, note_solo,
                                control_id_solo, channel_solo, current_value, pending_midi_learn_idx))

namespace {

using graph::f64;
using graph::i64;
using graph::Midi_Control_Type;
using graph::Midi_Control_Width;
using graph::Node;

// The decay assumes one update per frame at 60 frames per second.
constexpr f64 UPDATES_PER_SECOND = 60;

Node_Midi* midi(Node* node) { return graph::node_data<Node_Midi>(node); }

bool is_triple(const Node_Midi* m) { return m->node_width == Midi_Control_Width::Triple_Channel; }

// A note, controller or channel parameter as a whole number, halves away from
// zero. What is not a sensible number becomes -1: no note or controller, all
// channels.
i64 whole(f64 value) {
    if (!(std::fabs(value) < 1e9)) return -1;
    return i64(std::round(value));
}

f64 decayed(f64 level, f64 rate) { return std::min(1.0, std::max(0.0, level - rate / UPDATES_PER_SECOND)); }

void node_init(Node* node) {
    graph::kinds_detail::defaults(node).init(node);
    Node_Midi* m = midi(node);
    m->current_value = {0, 0, 0};
    m->pending_midi_learn_idx = -1;
}

// The last message of the frame sets what the waiting component follows; any
// message ends the learning.
void learn(Node_Midi* m) {
    const std::vector<graph::Midi_Message>& messages = graph::midi_state().messages;
    if (m->pending_midi_learn_idx < 0 || messages.empty()) return;
    const graph::Midi_Message last = messages.back();
    const i64 idx = m->pending_midi_learn_idx;
    m->pending_midi_learn_idx = -1;
    // Only a data byte names a note or controller; a triple-form index past
    // the third component has nothing to learn into.
    const bool fits = last.data1 < graph::MIDI_NUMBER_COUNT && (!is_triple(m) || idx < 3);
    switch (last.status & 0xF0) {
    case graph::MIDI_CONTROL_CHANGE:
        m->control_type = Midi_Control_Type::Control_Change;
        if (fits) (is_triple(m) ? m->control_id[size_t(idx)] : m->control_id_solo) = f64(last.data1);
        break;
    case graph::MIDI_NOTE_ON:
        m->control_type = Midi_Control_Type::Note_Trigger;
        if (fits) (is_triple(m) ? m->note[size_t(idx)] : m->note_solo) = f64(last.data1);
        break;
    default: break;
    }
}

void node_update(Node* node) {
    graph::kinds_detail::defaults(node).update(node);
    Node_Midi* m = midi(node);
    learn(m);
    const bool triple = is_triple(m);
    switch (m->control_type) {
    case Midi_Control_Type::Control_Change:
        if (triple) {
            for (size_t i = 0; i < 3; i++)
                m->current_value[i] = graph::midi_get_value(whole(m->channel[i]), whole(m->control_id[i]));
        } else {
            m->current_value.fill(graph::midi_get_value(whole(m->channel_solo), whole(m->control_id_solo)));
        }
        break;
    case Midi_Control_Type::Note_Trigger:
        if (triple) {
            for (size_t i = 0; i < 3; i++)
                m->current_value[i] = graph::midi_is_triggered(whole(m->channel[i]), whole(m->note[i]))
                                          ? 1.0
                                          : decayed(m->current_value[i], m->decay_rate[i]);
        } else if (graph::midi_is_triggered(whole(m->channel_solo), whole(m->note_solo))) {
            m->current_value.fill(1.0);
        } else {
            for (f64& v : m->current_value) v = decayed(v, m->decay_rate_solo);
        }
        break;
    }
}

graph::Signal node_output(Node* node, f64) {
    Node_Midi* m = midi(node);
    const f64 gain = m->attenuation / 100;
    graph::Signal s;
    if (is_triple(m)) {
        for (size_t i = 0; i < 3; i++)
            s[i] = gain * m->amount[i] / 100 * std::clamp(m->current_value[i], -1.0, 1.0) + m->base[i] / 100;
    } else {
        s.fill(gain * m->amount_solo / 100 * std::clamp(m->current_value[0], -1.0, 1.0) + m->base_solo / 100);
    }
    return s;
}

void node_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* result) {
    Node_Midi* m = midi(node);
    const bool triple = is_triple(m);
    const bool cc = m->control_type == Midi_Control_Type::Control_Change;
    graph::kinds_detail::modulator_parameters(
        tab, result,
        {"#no_midi_warning", "node_width", "#midi_learn_buttons", "control_type", triple ? "base" : "base_solo",
         triple ? "amount" : "amount_solo", triple ? "decay_rate" : "decay_rate_solo",
         triple ? (cc ? "control_id" : "note") : (cc ? "control_id_solo" : "note_solo"),
         triple ? "channel" : "channel_solo", "attenuation", "#last_message"});
}

}  // namespace

}  // namespace cindrova2

namespace graph {

Node_Info node_midi_info(Registry*) {
    using kinds_detail::param;
    using C = Parameter_Bounds_Clamp;
    using A = std::array<f64, 3>;
    using I = std::array<Integer, 3>;
    constexpr C S = C::Soft;
    Parameter_Info parameters[] = {
        param("node_width", "Component count", "", 0, 0, 1, S, default_of(Midi_Control_Width::Single_Channel),
              "Toggle between 3 outputs or a single output"),
        param("control_type", "Midi event", "", 0, 0, 1, S, default_of(Midi_Control_Type::Note_Trigger),
              "Select the type of events that will modify the values"),
        param("base", "Base", "%", -100, 100, 1, S, default_of(A{0, 0, 0}), "Center value for the parameter"),
        param("decay_rate", "Decay rate", "Unit per second", 0.001, 10, 5, S, default_of(A{0.5, 0.5, 0.5}),
              "Decay rate of the value"),
        param("note", "Note", "", 0, 127, 1, S, default_of(I{60, 62, 64}), "Trigger note"),
        param("control_id", "Control ID", "", 0, 127, 1, S, default_of(I{60, 62, 64}), "Control ID to track"),
        param("channel", "Channel", "", -1, 15, 1, S, default_of(I{-1, -1, -1}), "Trigger channel"),
        param("amount", "Amount", "%", -100, 100, 1, S, default_of(A{25, 25, 25}), "Oscillator modifier amount for the value"),
        param("attenuation", "Attenuation", "%", 0, 100, 1, S, default_of(100.0), "Amount multiplier for all oscillators"),
        param("base_solo", "Base", "%", -100, 100, 1, S, default_of(0.0), "Center value for the parameter"),
        param("decay_rate_solo", "Decay rate", "Unit per second", 0.001, 10, 5, S, default_of(0.5), "Decay rate of the value"),
        param("note_solo", "Note", "", 0, 127, 1, S, default_of(Integer(60)), "Trigger note"),
        param("control_id_solo", "Control ID", "", 0, 127, 1, S, default_of(Integer(60)), "Control ID to track"),
        param("channel_solo", "Channel", "", -1, 15, 1, S, default_of(Integer(-1)),
              "Trigger channel (a value of -1 means all channels)"),
        param("amount_solo", "Amount", "%", -100, 100, 1, S, default_of(25.0), "Oscillator modifier amount for the value"),
    };
    Pin_Info outputs[] = {kinds_detail::pin("Signal", kinds_detail::signal_description)};
    Node_Info info = kinds_detail::modulator_info("Mod: MIDI", "Uses a midi channel to modulate parameters of other nodes",
                                                  parameters, {}, outputs);
    info.base.vtable.init = &cindrova2::node_init;
    info.base.vtable.update = &cindrova2::node_update;
    info.base.vtable.get_parameters = &cindrova2::node_get_parameters;
    info.base.vtable.modulator_output = &cindrova2::node_output;
    return clone_node_info(info);
}

}  // namespace graph

namespace cindrova2 {

bool register_node_midi(graph::Registry* registry) {
    static graph::Node_Info info;
    if (registry->node_traits.count(node_midi_type())) return true;
    info = graph::node_midi_info(registry);
    return graph::registry_add_node<Node_Midi>(registry, &info);
}

graph::Type_Id node_midi_type() { return base::type_of<Node_Midi>(); }

}  // namespace cindrova2
