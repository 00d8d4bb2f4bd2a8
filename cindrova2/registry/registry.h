#pragma once
// The application's node registry: the callbacks through which the graph
// model asks about the application's kinds, the registration of every node
// kind in its fixed order, and the start-up check of parameter keys.
#include <span>
#include <string>
#include <string_view>

#include "cindrova2/app/app.h"
#include "cindrova2/serialize/serialize.h"
#include "graph/graph.h"

namespace cindrova2 {

// "Mod: MIDI" (cindrova2/node_midi.h): its registration and its type id,
// which takes its place in the compatible-type lists.
bool register_node_midi(graph::Registry* registry);
graph::Type_Id node_midi_type();

// The graph of the current project, else app().graphs.root (the root graph
// of tools and tests that work on a bare graph).
graph::Context* get_root_graph_context();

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

// app().exports.overwrite_confirmed is set once the user answered
// "Overwrite" for the current variation run.
// The graph of the current project.
graph::Context* variation_get_graph();
// "directory/filename" of an export node (Render, Export: VDB, Export:
// Particles); any other kind is an internal error that stops the program.
std::string default_export_node_name(graph::Node* node);
// The next run asks again before overwriting.
void variation_end_run();

// Starting a variation's export, its overwrite question and its end are the
// exporter's (cindrova2/export/export.h).
// The snapshot a variation run restores at its end: the current project's graph as a graph buffer.
serialize::Bytes variation_snapshot_graph();
// Replaces the current project's graph by the one in a snapshot. A snapshot
// that cannot be read keeps the current graph. Within the simulation step the
// replacement waits for the step's end.
void variation_restore_graph(std::span<const uint8_t> bytes);

}  // namespace cindrova2
