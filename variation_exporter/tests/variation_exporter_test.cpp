// The variation exporter over the application's default project: a run
// exports once per variation with fresh draws of the randomised parameters,
// waits while each export runs, and puts the graph back when it ends or when
// an export cannot start; the window's problem messages.
#include <gtest/gtest.h>

#include <algorithm>

#include "cindrova2/registry/registry.h"
#include "cindrova2/tests/app_fixture.h"
#include "graph/automation.h"
#include "graph/parameter.h"
#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/node_render.h"
#include "variation_exporter/variation_exporter.h"

namespace {

namespace cm = cindrova2;
namespace ve = variation_exporter;

void set_filename(graph::Node* n, const std::string& name) {
    if (graph::node_is_kind(n, "Node_Render"))
        graph::node_data<nodes::Node_Render>(n)->filename = name;
    else if (graph::node_is_kind(n, "Node_Export_VDB"))
        graph::node_data<nodes::Node_Export_VDB>(n)->filename = name;
    else if (graph::node_is_kind(n, "Node_Export_Particles"))
        graph::node_data<nodes::Node_Export_Particles>(n)->filename = name;
}

struct Export_Call {
    int64_t variation = 0;  // the number the file names get
    double drawn = 0;       // the randomised parameter's value
    size_t nodes = 0;
};

struct Variation_Run : app_test::App_Test {
    std::vector<Export_Call> calls;
    bool export_active = false;
    bool refuse = false;
    int restores = 0, finished = 0;
    std::vector<std::string> copies;
    graph::Node* randomised = nullptr;

    void SetUp() override {
        App_Test::SetUp();
        cm::new_project(true);
        ve::Callbacks cb;
        cb.export_nodes = [this](std::span<graph::Node* const> nodes) {
            if (refuse) return false;
            calls.push_back({cm::app().variation.current_variation + 1, value(), nodes.size()});
            export_active = true;
            return true;
        };
        cb.is_export_idle = [this] { return !export_active; };
        cb.get_graph = [] { return cm::app().current->graph; };
        cb.snapshot_graph = [] {
            const serialize::Bytes bytes = cm::variation_snapshot_graph();
            return std::vector<uint8_t>(bytes.begin(), bytes.end());
        };
        cb.default_export_node_name = [](graph::Node* n) { return cm::default_export_node_name(n); };
        cb.restore_graph = [this](std::span<const uint8_t> bytes) {
            restores++;
            cm::variation_restore_graph(bytes);
        };
        cb.save_project_copy = [this](std::string_view path) { copies.emplace_back(path); };
        cb.on_finished = [this] { finished++; };
        ve::init(&cm::app().variation, std::move(cb));
        // One randomised parameter on the first node of the graph.
        randomised = cm::app().current->graph->nodes.front();
        ASSERT_TRUE(graph::add_parameter_randomization(randomised, 1));
        graph::set_component_from_normalized_f64(randomised, 1, 0, 0.25);
    }
    void TearDown() override {
        ve::state() = {};
        App_Test::TearDown();
    }
    double value() { return graph::get_component_as_normalized_f64(cm::app().current->graph->nodes.front(), 1, 0); }
    // One frame after the export has ended.
    bool frame_after_export() {
        export_active = false;
        return ve::next_variation();
    }
};

TEST_F(Variation_Run, ExportsOncePerVariationWaitsForEachAndRestoresTheGraph) {
    cm::app().variation.total_variations = 3;
    const size_t exporters = ve::get_nodes_to_export().size();
    ASSERT_EQ(exporters, 3u);
    ASSERT_TRUE(ve::start());
    ASSERT_EQ(calls.size(), 1u);
    // While the export runs nothing moves on.
    EXPECT_FALSE(ve::next_variation());
    EXPECT_FALSE(ve::next_variation());
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(frame_after_export());
    EXPECT_TRUE(frame_after_export());
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_TRUE(ve::state().running);
    EXPECT_EQ(restores, 0);
    // The step after the third export ends the run.
    EXPECT_TRUE(frame_after_export());
    EXPECT_FALSE(ve::state().running);
    EXPECT_EQ(calls.size(), 3u);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(cm::app().variation.current_variation, 0);
    for (size_t i = 0; i < calls.size(); i++) {
        EXPECT_EQ(calls[i].variation, int64_t(i + 1));
        EXPECT_EQ(calls[i].nodes, exporters);
    }
    // Each variation drew its own value; the restored graph holds the value of before the run.
    EXPECT_NE(calls[0].drawn, calls[1].drawn);
    EXPECT_NE(calls[1].drawn, calls[2].drawn);
    EXPECT_DOUBLE_EQ(value(), 0.25);
    EXPECT_FALSE(ve::next_variation());
}

TEST_F(Variation_Run, WithoutRandomizeFirstTheFirstVariationKeepsTheValues) {
    cm::app().variation.total_variations = 2;
    cm::app().variation.randomize_first = false;
    ASSERT_TRUE(ve::start());
    EXPECT_TRUE(frame_after_export());
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_DOUBLE_EQ(calls[0].drawn, 0.25);
    EXPECT_NE(calls[1].drawn, 0.25);
}

TEST_F(Variation_Run, AnExportThatDoesNotStartEndsTheRunAndRestores) {
    cm::app().variation.total_variations = 4;
    refuse = true;
    EXPECT_FALSE(ve::start());
    EXPECT_FALSE(ve::state().running);
    EXPECT_EQ(restores, 1);
    EXPECT_EQ(finished, 1);
    EXPECT_EQ(cm::app().variation.current_variation, 0);
    EXPECT_DOUBLE_EQ(value(), 0.25);
}

TEST_F(Variation_Run, ProjectCopiesAreWrittenPerVariationUnderTheDirectoryAndName) {
    cm::Variation_Export_Config& c = cm::app().variation;
    c.total_variations = 2;
    c.save_project_copies = true;
    c.project_copy_directory = "/tmp/copies";
    c.project_copy_filename = "shot_$(variation)";
    ASSERT_TRUE(ve::start());
    frame_after_export();
    EXPECT_EQ(copies,
              (std::vector<std::string>{"/tmp/copies/shot_$(variation).cindr", "/tmp/copies/shot_$(variation).cindr"}));
}

TEST_F(Variation_Run, ProblemMessagesComeInTheirOrder) {
    cm::Variation_Export_Config& c = cm::app().variation;
    graph::Context* g = cm::app().current->graph;
    std::vector<graph::Node*> exporters = ve::get_nodes_to_export();
    ASSERT_FALSE(exporters.empty());
    const auto name = [](graph::Node* n) { return n->label.empty() ? std::string(n->info->label) : n->label; };
    // The default project's names lack the variation variable; the first such node is named.
    EXPECT_EQ(ve::validation_message(name),
              "\"" + name(exporters[0]) + "\" node missing $(variation) variable in filename / directory");
    // Excluding every export node wins over the copy settings.
    c.save_project_copies = true;
    for (graph::Node* n : exporters) c.excluded_nodes.push_back(n->id);
    EXPECT_TRUE(ve::get_nodes_to_export().empty());
    EXPECT_EQ(ve::validation_message(name), "No export nodes selected");
    c.excluded_nodes.clear();
    EXPECT_EQ(ve::validation_message(name), "No directory set for project copies");
    c.project_copy_directory = "out";
    EXPECT_EQ(ve::validation_message(name), "No filename set for project copies");
    c.project_copy_filename = "copy";
    for (graph::Node* n : g->nodes)
        if (n->info->exporter) set_filename(n, "out_$(variation##)_#####");
    EXPECT_EQ(ve::validation_message(name), "");
}

}  // namespace
