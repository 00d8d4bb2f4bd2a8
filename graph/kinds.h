#pragma once
// Registration of the modulator and colour node kinds.
#include "graph/graph.h"

namespace graph {

// The information records of the kinds; they must live as long as the
// registry (the registry's callbacks read them).
struct Modulator_Kind_Infos {
    Node_Info constant, oscillator, adsr, cycle, combine, math, time_shift;
    // "Mod: MIDI" is registered by its own package; its type id is handed to
    // register_modulator_kinds so that it takes its place in the lists.
    Node_Info color_constant, color_selector, color_gradient;
};

// Fills the registry's three compatible-type lists in their order
//   modulator:      Constant, Oscillator, ADSR, Cycle, Combine, Math, Time Shift, MIDI
//   color:          the same seven, "Color: Constant", "Color Selector", MIDI
//   color gradient: the same seven, "Color: Constant", "Color: Gradient", MIDI
// (MIDI left out while midi_type is null), then builds every kind's
// information into `infos` and registers it. False when a registration fails.
// The pins of Combine and Time Shift copy the modulator list when they are
// built, so the MIDI kind's type id must be given at the first call; a later
// call refills the lists but leaves the registered kinds as they are.
bool register_modulator_kinds(Registry* registry, Modulator_Kind_Infos* infos, Type_Id midi_type = nullptr);

}  // namespace graph
