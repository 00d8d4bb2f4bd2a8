#pragma once
// Per-frame evaluation and modulation: automation is sampled, modulators
// drive the parameters wired to their signal through parameter pins, and
// every node runs its update operations.
//
// A modulator is a node whose kind fills the modulator_output slot. Its
// signal is three f64, nominally each in [-1, 1]; a parameter pin adds the
// signals of the enabled modulators linked to it and maps the sum s of each
// component to lo + (hi - lo) * (s + 1) / 2 of the parameter's modulation
// bounds, clamped to [0, 1].
//
// Links made by the editor never close a cycle, but a project file may hold
// one. Every walk here and every modulator that reads other modulators goes
// through modulator_signal(), which treats a node already under evaluation
// as giving (0, 0, 0), so a cyclic network ends.
#include <array>
#include <memory_resource>
#include <unordered_map>
#include <vector>

#include "graph/parameter.h"

namespace graph {

using Signal = std::array<f64, 3>;

// The signals of one evaluation pass: each modulator runs at most once per
// pass however many parameters it drives. Lives in the temporary arena.
struct Modulation_Cache {
    std::pmr::unordered_map<Node*, Signal> signals;
    explicit Modulation_Cache(std::pmr::memory_resource* resource) : signals(resource) {}
};

// An empty cache in the calling thread's temporary arena.
Modulation_Cache init_node_modulation_cache();

// Drives one parameter from its pin. A null cache makes one for this call.
// The parameter must have a pin (a missing one is logged and ignored).
void get_modulator_output(Node* node, i64 id, f64 time, Modulation_Cache* cache);

// The modulation range (lo, hi) of one component in normalised units;
// (0, 1) when the parameter has no entry.
std::array<f64, 2> get_component_modulation_bounds(Node* node, i64 id, i64 component);
// Stores the pair, inserting an entry of (0, 1) pairs first when there is none.
void set_component_modulation_bounds(Node* node, i64 id, i64 component, std::array<f64, 2> bounds);

// The parameter as it would be at another time: a copy of its automation is
// applied (whatever its disabled and ignored flags), then its pin is driven
// with a fresh cache.
void evaluate_parameter_at_time(Node* node, i64 id, f64 time);

// Removes the pins of parameters that no tab of the node lists any more.
void remove_non_visible_parameter_pins(Node* node);

// Adds to the set every parameter that the node drives, directly or through
// other modulators that consume its signal.
void traverse(Node* node, std::vector<Node_Parameter>* set);
// The parameters a modulator drives, in no particular order.
std::vector<Node_Parameter> get_modulated_parameters(Node* node);

// The full per-frame pass:
//  1. unless keep_ignored, clears every automation's ignored flag;
//  2. applies every automation that is neither disabled nor ignored;
//  3. drives every parameter pin from its modulators, one cache for the pass;
//  4. runs every node's update, then update_from_time(time);
//  5. drops the pins of parameters no longer listed in any tab.
// Only the nodes of the given graph take part (not the inner graphs of
// subgraph nodes).
void update_all_nodes(Context* graph, f64 time, bool keep_ignored);

// The signal of a modulator at a time through its own modulator_output, or
// (0, 0, 0) when the node is not a modulator or is already under evaluation
// further up the call chain (a cycle in the links).
Signal modulator_signal(Node* modulator, f64 time);

// The input signal of a pin: the component-wise raw sum of the signals of
// the enabled modulators linked to it (passthrough pins flattened);
// (0, 0, 0) without such links. `linked` (optional) tells whether the
// flattened link list was non-empty.
Signal input_signal(Pin* pin, f64 time, bool* linked = nullptr);

}  // namespace graph
