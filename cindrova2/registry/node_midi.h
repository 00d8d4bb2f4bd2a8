#pragma once
// "Mod: MIDI": a modulator driven by a MIDI input device. A control change
// gives a level that follows the controller; a note gives a level that jumps
// to full while the note is held and decays after it is released. The node
// reads the graph's MIDI state table (graph/midi.h).
#include <array>

#include "graph/graph.h"
#include "graph/midi.h"

namespace cindrova2 {

struct Node_Midi {
    graph::Node node;
    graph::Midi_Control_Width node_width;
    graph::Midi_Control_Type control_type;
    graph::f64 attenuation;                          // percent
    // The triple form, per component.
    std::array<graph::f64, 3> base;                  // percent
    std::array<graph::f64, 3> amount;                // percent
    std::array<graph::f64, 3> decay_rate;            // units per second
    std::array<graph::Integer, 3> note;
    std::array<graph::Integer, 3> control_id;
    std::array<graph::Integer, 3> channel;           // outside 0 .. 15: all channels
    std::array<graph::f64, 3> base_solo_copy;        // carried, not read by the node
    // The single form.
    graph::f64 base_solo;
    graph::f64 amount_solo;
    graph::f64 decay_rate_solo;
    graph::Integer note_solo;
    graph::Integer control_id_solo;
    graph::Integer channel_solo;
    std::array<graph::f64, 3> current_value;         // the levels, in [0, 1]; persists between frames
    graph::i64 pending_midi_learn_idx;               // the component waiting for MIDI learn; -1 none
};
BASE_REFLECT_DECLARE(Node_Midi);

// The kind's registration and record type (the application registry's hooks).
bool register_node_midi(graph::Registry* registry);
graph::Type_Id node_midi_type();

}  // namespace cindrova2

namespace graph {

// The kind's information for registration, built like the other modulator
// kinds' (operations init, update, get_parameters and modulator_output).
Node_Info node_midi_info(Registry* registry);

}  // namespace graph
