// What the variation exporter asks of the application: the graph snapshot
// it restores, also when a run ends from a frame drawn within the
// simulation step.
#include <gtest/gtest.h>

#include <algorithm>

#include "cindrova2/tests/app_fixture.h"
#include "graph/parameter.h"

namespace {

namespace cm = cindrova2;

// Starting a variation's export and its overwrite question are the
// exporter's; they are tested with it (export_driver_test.cpp).
struct Variation : app_test::App_Test {
    void SetUp() override {
        App_Test::SetUp();
        cm::variation_end_run();
        cm::new_project(true);
    }
};

TEST_F(Variation, RestoreReplacesTheGraphByTheSnapshot) {
    cm::Project* p = cm::app().current;
    const serialize::Bytes snapshot = cm::variation_snapshot_graph();
    ASSERT_FALSE(snapshot.empty());
    // A variation changes values and the graph itself.
    graph::Node* first = p->graph->nodes.front();
    graph::set_component_from_normalized_f64(first, 1, 0, 0.8);
    graph::Node* removed = p->graph->nodes.back();
    p->graph->nodes.pop_back();
    graph::delete_node(removed);
    ASSERT_FALSE(std::ranges::equal(snapshot, cm::variation_snapshot_graph()));

    cm::variation_restore_graph(snapshot);
    EXPECT_EQ(p->graph->nodes.size(), 18u);
    EXPECT_TRUE(std::ranges::equal(snapshot, cm::variation_snapshot_graph()));
    EXPECT_EQ(cm::variation_get_graph(), p->graph);
    EXPECT_EQ(app_test::registry().get_root_graph_context(), p->graph);

    // A snapshot that cannot be read keeps the graph.
    graph::Context* kept = p->graph;
    serialize::Bytes broken = snapshot;
    broken[1] = 'X';
    cm::variation_restore_graph(broken);
    cm::variation_restore_graph({});
    EXPECT_EQ(p->graph, kept);
    EXPECT_EQ(p->graph->nodes.size(), 18u);
}

TEST_F(Variation, RestoreWithinTheSimulationStepWaitsForItsEnd) {
    // A run cancelled from a frame the step's yields draw: the step goes on
    // with the graph it holds, which is replaced once the step has ended.
    cm::Project* p = cm::app().current;
    const serialize::Bytes snapshot = cm::variation_snapshot_graph();
    graph::Node* removed = p->graph->nodes.back();
    p->graph->nodes.pop_back();
    graph::delete_node(removed);
    graph::Context* held = p->graph;
    cm::app().run.simulation_depth = 1;
    cm::variation_restore_graph(snapshot);
    EXPECT_EQ(p->graph, held);
    EXPECT_EQ(p->graph->nodes.size(), 17u);
    cm::app().run.simulation_depth = 0;
    cm::run_waiting_project_changes();
    EXPECT_NE(p->graph, held);
    EXPECT_EQ(p->graph->nodes.size(), 18u);

    // A project opened in the same step before the restore came is left as
    // it is: the snapshot belongs to the project the run started on.
    cm::app().run.simulation_depth = 1;
    cm::variation_restore_graph(snapshot);
    cm::app().run.simulation_depth = 0;
    cm::new_project(false);
    cm::Project* other = cm::app().current;
    ASSERT_NE(other, nullptr);
    graph::Context* other_graph = other->graph;
    const size_t other_nodes = other_graph->nodes.size();
    cm::run_waiting_project_changes();
    EXPECT_EQ(cm::app().current, other);
    EXPECT_EQ(other->graph, other_graph);
    EXPECT_EQ(other->graph->nodes.size(), other_nodes);

    // A new run begun in the same step holds the nodes of the graph it found:
    // that graph stays.
    cm::app().run.simulation_depth = 1;
    cm::variation_restore_graph(snapshot);
    cm::app().run.simulation_depth = 0;
    variation_exporter::state().running = true;
    cm::run_waiting_project_changes();
    variation_exporter::state().running = false;
    EXPECT_EQ(other->graph, other_graph);
}

}  // namespace
