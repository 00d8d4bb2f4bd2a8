#pragma once
// The variation exporter: the same export nodes exported several times in a
// row, the randomised parameters of the graph drawn anew before each
// variation, optionally with a copy of the project per variation; the graph
// is put back as it was when the run ends. The application installs the
// callbacks at start-up; the exporter reaches the graph, the export and the
// project only through them.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace graph {
struct Context;
struct Node;
}  // namespace graph

namespace variation_exporter {

// The settings, saved with the project, and the index of the variation being
// exported (-1 before the first, 0 while no run is active).
struct Settings {
    int64_t total_variations = 8;
    bool save_project_copies = false;
    bool randomize_first = true;
    std::string project_copy_directory;
    std::string project_copy_filename;
    std::vector<uint64_t> excluded_nodes;  // a set, in insertion order
    int64_t current_variation = 0;
};

struct Callbacks {
    // Starts an export of the nodes; true when it runs.
    std::function<bool(std::span<graph::Node* const> nodes)> export_nodes;
    // True when no export is active.
    std::function<bool()> is_export_idle;
    // The project's graph, and its graph as a snapshot to restore.
    std::function<graph::Context*()> get_graph;
    std::function<std::vector<uint8_t>()> snapshot_graph;
    // "directory/filename" of an export node.
    std::function<std::string(graph::Node* node)> default_export_node_name;
    // Puts the graph of a snapshot in place of the project's.
    std::function<void(std::span<const uint8_t> bytes)> restore_graph;
    // Writes a copy of the project to the path (variables not yet replaced).
    std::function<void(std::string_view path)> save_project_copy;
    // The run is over (finished or stopped).
    std::function<void()> on_finished;
};

struct Variation_Export_State {
    Settings* settings = nullptr;
    bool running = false;
    std::vector<uint8_t> saved_graph;
    std::vector<graph::Node*> nodes;
    std::string project_extension;
    Callbacks callbacks;
};
Variation_Export_State& state();

// Installs the callbacks, the settings record and the project extension
// ("cindr"), then resets the settings.
void init(Settings* settings, Callbacks callbacks);
void reset_config();

// The export nodes of the graph's own node list, in graph order, that are
// not excluded.
std::vector<graph::Node*> get_nodes_to_export();

// Begins a run; the result is that of the first next_variation.
bool start();
// The per-frame step: waits while an export runs, then starts the next
// variation's export or ends the run. True when something happened.
bool next_variation();
// Ends the run at once: not running, index 0, graph restored, on_finished.
void finish_run();

// The first problem that keeps the run from starting (empty when none), as
// the window shows it; `kind_label` names a node without a label.
std::string validation_message(const std::function<std::string(graph::Node*)>& node_name);

}  // namespace variation_exporter
