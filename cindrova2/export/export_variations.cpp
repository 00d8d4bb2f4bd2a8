// The application's side of the variation exporter: the callbacks it calls
// for the export, the graph, the project copies and the end of a run, and
// its per-frame step.
#include <map>
#include <string>

#include "base/log.h"
#include "cindrova2/app/app.h"
#include "cindrova2/export/export.h"
#include "cindrova2/export/export_internal.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "kio/kio.h"
#include "variation_exporter/variation_exporter.h"

namespace cindrova2 {

namespace {

void save_project_copy(std::string_view path) {
    App& a = app();
    if (!a.current) return;
    const std::string resolved = replace_variables(path, get_global_and_user_variables());
    const size_t slash = resolved.find_last_of('/');
    if (a.kio && slash != std::string::npos && slash > 0) kio::make_directory_all(a.kio, resolved.substr(0, slash));
    // A copy that cannot be written is logged; the run goes on.
    if (!dump_project(a.current, resolved)) log_warn("The project copy %s could not be written", resolved.c_str());
}

}  // namespace

void install_variation_exporter() {
    variation_exporter::Callbacks cb;
    cb.export_nodes = [](std::span<graph::Node* const> nodes) { return variation_start_export(nodes); };
    cb.is_export_idle = [] { return variation_export_finished(); };
    cb.get_graph = [] { return variation_get_graph(); };
    cb.snapshot_graph = [] {
        const serialize::Bytes bytes = variation_snapshot_graph();
        return std::vector<uint8_t>(bytes.begin(), bytes.end());
    };
    cb.default_export_node_name = [](graph::Node* node) { return default_export_node_name(node); };
    cb.restore_graph = [](std::span<const uint8_t> bytes) { variation_restore_graph(bytes); };
    cb.save_project_copy = &save_project_copy;
    cb.on_finished = [] { variation_end_run(); };
    variation_exporter::init(&app().variation, std::move(cb));
    app().exports.variation_start = [] { variation_exporter::start(); };
}

bool variation_export_running() { return variation_exporter::state().running; }

void variation_export_step() {
    // A frame drawn within the simulation step (its yields between passes)
    // leaves the run alone: the next variation changes the graph's values and
    // starts an export, and the end of the run replaces the graph, which the
    // step in progress still uses. The next frame takes the run up.
    if (app().run.simulation_depth > 0) return;
    if (variation_exporter::state().running) variation_exporter::next_variation();
}

}  // namespace cindrova2
