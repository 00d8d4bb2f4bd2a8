#pragma once
// The application's node registry: the callbacks through which the graph
// model asks about the application's kinds, the registration of every node
// kind in its fixed order, and the start-up check of parameter keys.
#include <string>
#include <string_view>

#include "graph/graph.h"

namespace cindrova2 {

// "Mod: MIDI" (cindrova2/node_midi.h): its registration and its type id,
// which takes its place in the compatible-type lists.
bool register_node_midi(graph::Registry* registry);
graph::Type_Id node_midi_type();

// The application's single registry and the graph of the current project.
graph::Registry& graph_registry();
graph::Context* get_root_graph_context();
// Projects hand their graph over here when they become current.
void set_root_graph_context(graph::Context* graph);

// One slot of the registration order: the kind's label and its procedure
// (null when the kind is not linked in).
struct Kind_Registration {
    std::string_view label;
    bool (*register_kind)(graph::Registry* registry);
};
constexpr int NODE_KIND_COUNT = 43;
// The 43 kinds in registration order.
std::span<const Kind_Registration> kind_registrations();

struct Registry_Result {
    bool ok = true;
    std::string message;   // why start-up must stop
};

// Fills a registry: empty maps, default operations, the pin record type, the
// application's callbacks, the modulator and colour lists, every kind in
// order, the compatible kinds of the tables' pins and the shared lists, then
// the check of parameter keys. A failure names what stops start-up.
Registry_Result init_graph_registry(graph::Registry* registry);
// The same on the application's registry; a failure stops the program.
void init_graph_registry();

// The application's link rules on top of the pins' compatible kinds: the
// outputs of an Import node and the Simulation outputs into a Scene.
graph::Pin_Compatibility check_pin_compatibility(graph::Output_Pin* output, graph::Input_Pin* input);

// ---- What the variation exporter asks of the application ---------------

// Set once the user answered "Overwrite" for the current variation run.
bool& overwrite_confirmed();
// The graph of the current project.
graph::Context* variation_get_graph();
// "directory/filename" of an export node (Render, Export: VDB, Export:
// Particles); any other kind is an internal error that stops the program.
std::string default_export_node_name(graph::Node* node);
// The next run asks again before overwriting.
void variation_end_run();

}  // namespace cindrova2
