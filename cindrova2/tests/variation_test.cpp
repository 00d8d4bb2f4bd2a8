// What the variation exporter asks of the application: starting an export
// (with the overwrite question), its end, and the graph snapshot it restores.
#include <gtest/gtest.h>

#include <algorithm>

#include "cindrova2/tests/app_fixture.h"
#include "graph/parameter.h"

namespace {

namespace cm = cindrova2;

// The export subsystem as these tests play it.
struct Fake_Exports {
    bool targets_exist = false;
    int questions = 0;
    int starts = 0;
    bool refuse = false;
    void (*overwrite_action)() = nullptr;
} exports;

}  // namespace

namespace cindrova2 {

bool export_confirm_overwrite(std::span<graph::Node* const>, void (*on_overwrite)()) {
    ++exports.questions;
    exports.overwrite_action = on_overwrite;
    return exports.targets_exist;
}

bool export_init(Export_State& state, std::span<graph::Node* const> nodes, double, int64_t option, bool ask_overwrite) {
    ++exports.starts;
    EXPECT_EQ(option, 0);
    EXPECT_FALSE(ask_overwrite);
    EXPECT_FALSE(nodes.empty());
    state.running = !exports.refuse;
    return state.running;
}

}  // namespace cindrova2

namespace {

struct Variation : app_test::App_Test {
    void SetUp() override {
        App_Test::SetUp();
        exports = Fake_Exports{};
        cm::export_state() = cm::Export_State{};
        cm::variation_end_run();
        cm::new_project(true);
    }
    std::vector<graph::Node*> render_nodes() {
        std::vector<graph::Node*> out;
        for (graph::Node* n : cm::app().current->graph->nodes)
            if (app_test::kind_name(n) == "Node_Render") out.push_back(n);
        return out;
    }
};

TEST_F(Variation, OverwriteQuestionComesFirstAndItsAnswerIsKeptForTheRun) {
    const std::vector<graph::Node*> nodes = render_nodes();
    ASSERT_EQ(nodes.size(), 1u);
    exports.targets_exist = true;
    EXPECT_FALSE(cm::variation_start_export(nodes));
    EXPECT_EQ(exports.questions, 1);
    EXPECT_EQ(exports.starts, 0);
    EXPECT_TRUE(cm::variation_export_finished());

    ASSERT_NE(exports.overwrite_action, nullptr);
    exports.overwrite_action();          // "Overwrite"
    EXPECT_TRUE(cm::overwrite_confirmed());
    EXPECT_TRUE(cm::variation_start_export(nodes));
    EXPECT_EQ(exports.questions, 1);     // not asked again in this run
    EXPECT_EQ(exports.starts, 1);
    EXPECT_FALSE(cm::variation_export_finished());
    cm::export_state().running = false;
    EXPECT_TRUE(cm::variation_export_finished());

    cm::variation_end_run();
    EXPECT_FALSE(cm::overwrite_confirmed());
    EXPECT_FALSE(cm::variation_start_export(nodes));
    EXPECT_EQ(exports.questions, 2);
}

TEST_F(Variation, WithoutTheWarningNothingIsAskedAndARefusedExportReportsFalse) {
    cm::app().preferences.export_warn_on_overwrite = false;
    exports.targets_exist = true;
    exports.refuse = true;
    EXPECT_FALSE(cm::variation_start_export(render_nodes()));
    EXPECT_EQ(exports.questions, 0);
    EXPECT_EQ(exports.starts, 1);
    EXPECT_TRUE(cm::variation_export_finished());
}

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

}  // namespace
