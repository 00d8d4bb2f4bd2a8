// The node tab button: its icon choice, and what a press does to the graph.
#include <gtest/gtest.h>

#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/tests/kind_fixture.h"
#include "kui/graph/graph/editor.h"
#include "kui/tests/kui_fixture.h"

namespace {

struct Tab_Button : nodes_test::Kind_Fixture {
    kui_test::Harness h;
    graph::Context g;
    kui_graph_graph::Node_Kind_Registry registry;
    kui_graph_graph::Editor_Context editor{&g, &registry};
    nodes::Node_Emitter* e = nullptr;
    void SetUp() override {
        add(nodes::register_node_emitter);
        e = make<nodes::Node_Emitter>();
        e->node.id = 77;
    }
    kui::Interaction run() {
        kui::Interaction out = 0;
        h.frame([&] {
            kui::push_layout(h.ctx.get(), {0, 0, 200, 400}, {0, 0});
            out = kui::command_tab_button(h.ctx.get(), &editor, &e->node);
            kui::pop_layout(h.ctx.get());
        });
        return out;
    }
};

TEST_F(Tab_Button, TheInstanceIconComesFirstThenTheKindsIconBothInTheirSmallForm) {
    EXPECT_EQ(kui_graph_graph::node_tab_icon(&editor, &e->node), "");
    registry.kind_icons[e->node.info->type] = "emitter_node";
    EXPECT_EQ(kui_graph_graph::node_tab_icon(&editor, &e->node), "emitter_node_small");
    registry.node_icon = [](const void*, graph::Node*) { return std::string_view("hemisphere_node"); };
    EXPECT_EQ(kui_graph_graph::node_tab_icon(&editor, &e->node), "hemisphere_node_small");
    registry.node_icon = [](const void*, graph::Node*) { return std::string_view(); };
    EXPECT_EQ(kui_graph_graph::node_tab_icon(&editor, &e->node), "emitter_node_small");
    EXPECT_EQ(kui_graph_graph::node_tab_icon(nullptr, &e->node), "");
}

TEST_F(Tab_Button, APressActivatesTheNodeBringsItForwardAndSwitchesToItsParameters) {
    g.top_z_index = 3;
    e->node.z_index = 1;
    h.move(20, 10);
    run();
    h.press(20, 10);
    run();
    h.release(20, 10);
    EXPECT_TRUE(run() & kui::Interaction_Bit::Pressed);
    EXPECT_EQ(g.active_node_id, 77u);
    EXPECT_EQ(g.top_z_index, 4);
    EXPECT_EQ(e->node.z_index, 4);
    EXPECT_TRUE(kui::command_triggered(h.ctx.get(), "switch-tab-to-parameters"));
    // Already in front: a second press changes no z-index.
    h.press(20, 10);
    run();
    h.release(20, 10);
    EXPECT_TRUE(run() & kui::Interaction_Bit::Pressed);
    EXPECT_EQ(g.top_z_index, 4);
}

}  // namespace
