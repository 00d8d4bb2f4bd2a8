#pragma once
// Imported assets in the set-up: each frame the Import nodes of the project
// start their reads, pick up finished ones, copy their settings into their
// models and keep their camera, bone and mesh pins in step with the file.
#include <string>
#include <vector>

#include "cindrova2/simulator/model.h"

namespace graph {
struct Node;
}
namespace cindrova_simulator {
struct Context;
}

namespace cindrova2 {

struct Project;

// The project's Asset for an Import node, or null.
cindrova_simulator::Asset* find_node_asset(const Project* project, const graph::Node* node);
// (Re)starts the read of an Import node's file; nothing for an empty name.
void import_node_reimport(Project* project, cindrova_simulator::Context* sim, graph::Node* node);
// Once a frame, before the simulation set-up, with the project's time.
void import_nodes_update(Project* project, cindrova_simulator::Context* sim, double time);
// What the Import nodes of the project could not read, one line a node
// ("Import node "Label": cannot read "file": reason").
std::vector<std::string> import_read_errors(const Project* project);
// The Import nodes whose file is still being read (or not yet asked for)
// and not yet handed to the simulation: what an export without a user
// waits for, so that it never leaves a model out.
int import_reads_pending(const Project* project);
// Releases every Asset of the project (project deletion, shutdown).
void unimport_project_assets(Project* project);

// The read options of a model-bearing import and of one without a free model slot.
inline constexpr uint64_t IMPORT_OPTIONS_MODEL = 0x627;
inline constexpr uint64_t IMPORT_OPTIONS_NO_MODEL = 0x600;

}  // namespace cindrova2
