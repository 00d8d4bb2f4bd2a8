#include <gtest/gtest.h>

#include "graph/test_kinds/kinds_world.h"
#include "cindrova2/undo/undo.h"

namespace {

using test_world::Node_Probe;
using test_world::World;

struct Undo : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(w.registered);
        undo::context_init(history, base::heap_allocator(), 1024);
        probe = w.add<Node_Probe>();
    }
    void TearDown() override { undo::context_destroy(history); }
    Node_Probe* current_probe() { return graph::node_data<Node_Probe>(w.root->nodes[0]); }
    World w{test_world::MODULATOR_KINDS | test_world::STORED_KINDS};
    undo::Context history;
    Node_Probe* probe = nullptr;
};

TEST_F(Undo, UndoAndRedoRestoreValues) {
    ASSERT_TRUE(undo::commit(history, w.root));
    EXPECT_FALSE(undo::commit(history, w.root));   // nothing changed
    EXPECT_EQ(history.change_counter, 1);
    probe->amount = 3;
    ASSERT_TRUE(undo::commit(history, w.root));
    const uint64_t graph_id = w.root->id;
    const uint64_t node_id = probe->node.id;
    w.root->active_node_id = node_id;
    const graph::Context* before = w.root;

    ASSERT_TRUE(undo::undo(history, &w.root));
    EXPECT_NE(w.root, before);
    EXPECT_EQ(w.root->id, graph_id);
    EXPECT_EQ(w.root->active_node_id, node_id);   // the old graph and its nodes are gone
    EXPECT_EQ(current_probe()->amount, 1.0);
    EXPECT_EQ(current_probe()->node.id, w.root->active_node_id);
    EXPECT_EQ(history.change_counter, 1);
    EXPECT_FALSE(undo::undo(history, &w.root));   // index 0
    ASSERT_TRUE(undo::redo(history, &w.root));
    EXPECT_EQ(current_probe()->amount, 3.0);
    EXPECT_FALSE(undo::redo(history, &w.root));   // last entry
    EXPECT_EQ(history.change_counter, 2);
}

TEST_F(Undo, EditAfterUndoDiscardsRedo) {
    for (double v : {1.5, 2.5, 3.5, 4.5}) {
        current_probe()->amount = v;
        ASSERT_TRUE(undo::commit(history, w.root));
    }
    ASSERT_TRUE(undo::undo(history, &w.root));
    ASSERT_TRUE(undo::undo(history, &w.root));
    current_probe()->amount = 9;
    ASSERT_TRUE(undo::commit(history, w.root));
    EXPECT_EQ(history.entries.size(), 3u);
    EXPECT_FALSE(undo::can_redo(history));
    EXPECT_FALSE(undo::redo(history, &w.root));
}

TEST_F(Undo, LimitKeepsMaxEntriesSteps) {
    undo::context_init(history, base::heap_allocator(), 128);
    for (int i = 0; i < 200; ++i) {
        current_probe()->amount = 0.01 * i;
        ASSERT_TRUE(undo::commit(history, w.root));
    }
    EXPECT_EQ(history.entries.size(), 129u);
    EXPECT_EQ(history.index, 128);
    // The oldest kept entry is commit 71 (0-based): 71 were freed.
    int steps = 0;
    while (undo::undo(history, &w.root)) ++steps;
    EXPECT_EQ(steps, 128);
    EXPECT_DOUBLE_EQ(current_probe()->amount, 0.71);
}

// Ids, not the change counter, tell whether the state is the saved one.
TEST_F(Undo, SaveUndoEditIsNotTheSavedState) {
    ASSERT_TRUE(undo::commit(history, w.root));
    current_probe()->amount = 2;
    ASSERT_TRUE(undo::commit(history, w.root));
    const uint64_t saved = undo::state_id(history);
    const int64_t saved_counter = history.change_counter;
    ASSERT_TRUE(undo::undo(history, &w.root));
    EXPECT_NE(undo::state_id(history), saved);
    current_probe()->amount = 5;
    ASSERT_TRUE(undo::commit(history, w.root));
    EXPECT_EQ(history.change_counter, saved_counter);   // the counter alone would call this saved
    EXPECT_NE(undo::state_id(history), saved);
    // Undoing back to a saved entry makes it the saved state again.
    const uint64_t now = undo::state_id(history);
    ASSERT_TRUE(undo::undo(history, &w.root));
    ASSERT_TRUE(undo::redo(history, &w.root));
    EXPECT_EQ(undo::state_id(history), now);
}

TEST_F(Undo, BrokenEntryLeavesTheGraph) {
    ASSERT_TRUE(undo::commit(history, w.root));
    current_probe()->amount = 2;
    ASSERT_TRUE(undo::commit(history, w.root));
    history.entries[0].data[200] ^= 0xff;   // the hash no longer matches
    graph::Context* before = w.root;
    EXPECT_FALSE(undo::undo(history, &w.root));
    EXPECT_EQ(w.root, before);
    EXPECT_EQ(history.index, 1);
    EXPECT_EQ(history.change_counter, 2);
}

}  // namespace
