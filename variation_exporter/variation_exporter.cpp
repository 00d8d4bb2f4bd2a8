#include "variation_exporter/variation_exporter.h"

#include <algorithm>

#include "base/log.h"
#include "graph/automation.h"
#include "graph/graph.h"
#include "graph/queries.h"

namespace variation_exporter {

namespace {

bool excluded(const Settings& c, uint64_t id) {
    return std::find(c.excluded_nodes.begin(), c.excluded_nodes.end(), id) != c.excluded_nodes.end();
}

// Draws every randomised parameter of the root graph and its subgraphs anew.
void randomize(graph::Context* root) {
    if (!root) return;
    std::vector<graph::Node*> all;
    graph::collect_all_nodes(root, &all);
    for (graph::Node* n : all) {
        std::vector<int64_t> ids;
        for (const auto& [id, ranges] : n->parameter_randomization) ids.push_back(id);
        for (int64_t id : ids) graph::apply_parameter_randomization(n, id, -1);
    }
}

}  // namespace

Variation_Export_State& state() {
    static Variation_Export_State s;
    return s;
}

void init(Settings* settings, Callbacks callbacks) {
    Variation_Export_State& s = state();
    s.settings = settings;
    s.callbacks = std::move(callbacks);
    s.project_extension = "cindr";
    reset_config();
}

void reset_config() {
    Settings* c = state().settings;
    if (!c) return;
    c->project_copy_directory.clear();
    c->project_copy_filename.clear();
    c->excluded_nodes.clear();
    c->total_variations = 8;
    c->randomize_first = true;
}

std::vector<graph::Node*> get_nodes_to_export() {
    Variation_Export_State& s = state();
    std::vector<graph::Node*> out;
    graph::Context* g = s.callbacks.get_graph ? s.callbacks.get_graph() : nullptr;
    if (!g || !s.settings) return out;
    for (graph::Node* n : g->nodes)
        if (n->info && n->info->exporter && !excluded(*s.settings, n->id)) out.push_back(n);
    return out;
}

void finish_run() {
    Variation_Export_State& s = state();
    s.running = false;
    if (s.settings) s.settings->current_variation = 0;
    if (s.callbacks.restore_graph && !s.saved_graph.empty()) s.callbacks.restore_graph(s.saved_graph);
    // The restored graph holds new nodes: the old list must not be used.
    s.nodes.clear();
    s.saved_graph.clear();
    if (s.callbacks.on_finished) s.callbacks.on_finished();
}

bool start() {
    Variation_Export_State& s = state();
    if (!s.settings) return false;
    s.settings->current_variation = -1;
    s.running = true;
    s.nodes = get_nodes_to_export();
    s.saved_graph.clear();
    if (s.callbacks.snapshot_graph) s.saved_graph = s.callbacks.snapshot_graph();
    return next_variation();
}

bool next_variation() {
    Variation_Export_State& s = state();
    if (!s.running || !s.settings) return false;
    if (s.callbacks.is_export_idle && !s.callbacks.is_export_idle()) return false;
    Settings& c = *s.settings;
    const bool first = c.current_variation == -1;
    c.current_variation += 1;
    if (c.current_variation >= c.total_variations) {
        finish_run();
        return true;
    }
    if (!first || c.randomize_first) randomize(s.callbacks.get_graph ? s.callbacks.get_graph() : nullptr);
    if (c.save_project_copies && s.callbacks.save_project_copy)
        s.callbacks.save_project_copy(base::format("%s/%s.%s", c.project_copy_directory.c_str(),
                                                   c.project_copy_filename.c_str(), s.project_extension.c_str()));
    if (s.callbacks.export_nodes && s.callbacks.export_nodes(s.nodes)) return true;
    // The export did not start (a failed check, or the overwrite question is open).
    finish_run();
    return false;
}

std::string validation_message(const std::function<std::string(graph::Node*)>& node_name) {
    const Variation_Export_State& s = state();
    const std::vector<graph::Node*> nodes = get_nodes_to_export();
    if (nodes.empty()) return "No export nodes selected";
    if (s.settings && s.settings->save_project_copies) {
        if (s.settings->project_copy_directory.empty()) return "No directory set for project copies";
        if (s.settings->project_copy_filename.empty()) return "No filename set for project copies";
    }
    for (graph::Node* n : nodes) {
        const std::string path = s.callbacks.default_export_node_name ? s.callbacks.default_export_node_name(n) : "";
        if (path.find("$(variation") == std::string::npos)
            return "\"" + node_name(n) + "\" node missing $(variation) variable in filename / directory";
    }
    return {};
}

}  // namespace variation_exporter
