#include <gtest/gtest.h>

#include "graph/test_kinds/kinds_world.h"

using namespace test_world;

namespace {
struct Subgraphs : ::testing::Test {
    World w{STAND_IN_KINDS};
    // outer (subgraph) holds middle (subgraph) which holds an oscillator.
    Node_Subgraph* outer = w.add<Node_Subgraph>();
    Node_Subgraph* middle = inner<Node_Subgraph>(outer);
    Node_Test_Oscillator* osc = inner<Node_Test_Oscillator>(middle);

    template <class T> T* inner(Node_Subgraph* s) {
        T* n = new_node<T>(&w.registry);
        add_node_without_selecting(s->sub.graph, &n->node);
        return n;
    }
};
}  // namespace

TEST(SubgraphsAbsent, FlatGraphsAnswerIdsUnchanged) {
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* o = w.add<Node_Test_Oscillator>();
    EXPECT_FALSE(is_subgraph_node(&o->node));
    EXPECT_EQ(get_subgraph_part(&o->node), nullptr);
    for (i64 id : {i64(0), i64(5), i64(99999)}) {
        Exposed_Lookup l = get_exposed_parameter_by_id(&o->node, id);
        EXPECT_TRUE(l.found);
        EXPECT_EQ(l.node, &o->node);
        EXPECT_EQ(l.id, id);
    }
}

TEST_F(Subgraphs, ExposedIdsResolveThroughNestedSubgraphs) {
    EXPECT_TRUE(is_subgraph_node(&outer->node));
    ASSERT_EQ(get_subgraph_part(&outer->node), &outer->sub);
    i64 in_middle = add_raw_exposed_parameter(&middle->node, &osc->node, P_FREQUENCY);
    ASSERT_GT(in_middle, 100000);
    ASSERT_LE(in_middle, 165535);
    i64 in_outer = add_raw_exposed_parameter(&outer->node, &middle->node, in_middle);
    Exposed_Lookup l = get_exposed_parameter_by_id(&outer->node, in_outer);
    EXPECT_TRUE(l.found);
    EXPECT_EQ(l.node, &osc->node);
    EXPECT_EQ(l.id, P_FREQUENCY);
    // Parameter operations address the inner parameter through the exposed id.
    set_component_from_normalized_f64(&outer->node, in_outer, 0, 1.0);
    EXPECT_EQ(osc->frequency, 20.0);
    EXPECT_EQ(get_parameter_label(&outer->node, in_outer), "Frequency Hz");
    EXPECT_EQ(get_parameter_bounds(&outer->node, in_outer), (std::array<f64, 2>{0.1, 20}));
    // Bounds overrides live on the inner node under its own id.
    set_parameter_bounds(&outer->node, in_outer, std::array<f64, 2>{0, 40}, false);
    EXPECT_EQ(osc->node.parameter_bounds_overrides.count(P_FREQUENCY), 1u);
    // Automation lives on the addressed node under the exposed id.
    ASSERT_TRUE(add_parameter_automation(&outer->node, in_outer));
    add_automation_key(&outer->node, in_outer, 0, 0);
    EXPECT_EQ(outer->node.parameter_automation.count(in_outer), 1u);
    std::vector<i64> ids = get_all_param_idxs(&outer->node);
    EXPECT_EQ(ids, (std::vector<i64>{0, 1, in_outer}));

    Parameter_Reference ref{0, &outer->node, in_outer, {}};
    Reference_Lookup r = resolve_exposed_parameter_ref(ref);
    EXPECT_EQ(r.node, &osc->node);
    EXPECT_FALSE(r.found);
    i64 tag = add_raw_exposed_tag(&middle->node, &osc->node, "#attention frequency note");
    Reference_Lookup t = resolve_exposed_parameter_ref({0, &middle->node, tag, {}});
    EXPECT_TRUE(t.found);
    EXPECT_EQ(t.tag, "#attention frequency note");
    unexpose_parameter_tag_from_subgraph(&middle->node, &osc->node, "#attention frequency note");
    EXPECT_EQ(middle->sub.exposed.size(), 1u);
    // A reference tag addresses the entry by its id, in any form the integer parser takes.
    for (const char* form : {"%lld", "+%lld", "0x%llx", "0d%lld"}) {
        const i64 id = add_raw_exposed_tag(&middle->node, &osc->node, "#label by reference");
        char ref[64], digits[32];
        std::snprintf(digits, sizeof digits, form, static_cast<long long>(id));
        std::snprintf(ref, sizeof ref, "%s%s", std::string(SUBGRAPH_PARAM_TAG_REF).c_str(), digits);
        unexpose_parameter_tag_from_subgraph(&middle->node, &osc->node, ref);
        EXPECT_EQ(middle->sub.exposed.size(), 1u) << ref;
    }
}

// Callers ask only for items a subgraph exposes: a missing one is a
// programming error that stops the program.
TEST_F(Subgraphs, MissingExposedIdsStopTheProgram) {
    EXPECT_DEATH(get_exposed_parameter_by_id(&outer->node, 100007),
                 "panic: failed to find exposed parameter of id 7\n");
    EXPECT_DEATH(get_parameter_info(&outer->node, 100007), "panic: failed to find exposed parameter of id 7\n");
    // The reference form answers "not found" instead.
    EXPECT_FALSE(resolve_exposed_parameter_ref({0, &outer->node, 100007, {}}).found);
}

TEST_F(Subgraphs, UnexposingInsideRemovesItOutsideToo) {
    i64 in_middle = add_raw_exposed_parameter(&middle->node, &osc->node, P_SQUARED);
    i64 in_outer = add_raw_exposed_parameter(&outer->node, &middle->node, in_middle);
    EXPECT_EQ(middle->sub.signal_ctx.handlers.size(), 1u);
    outer->node.parameter_favorites[in_outer] = true;
    outer->node.parameter_label_overrides[in_outer] = "Mine";
    ASSERT_TRUE(add_parameter_automation(&outer->node, in_outer));
    unexpose_parameter_from_subgraph(&middle->node, &osc->node, P_SQUARED);
    EXPECT_TRUE(middle->sub.exposed.empty());
    EXPECT_TRUE(outer->sub.exposed.empty());
    EXPECT_TRUE(middle->sub.signal_ctx.handlers.empty());
    EXPECT_TRUE(outer->node.parameter_favorites.empty());
    EXPECT_TRUE(outer->node.parameter_label_overrides.empty());
    EXPECT_TRUE(outer->node.parameter_automation.empty());
}

TEST_F(Subgraphs, FitBoundsWidensButNeverShrinks) {
    i64 id = P_INS1;  // bounds [0, 10]
    osc->ins[1] = {-5, 0.5, 5};
    fit_exposed_parameter_bounds(&osc->node);
    EXPECT_EQ(get_parameter_bounds(&osc->node, id), (std::array<f64, 2>{-5, 10}));
    osc->node.parameter_bounds_overrides.clear();
    osc->ins[1] = {0.2, 0.3, 0.4};
    fit_exposed_parameter_bounds(&osc->node);
    EXPECT_EQ(get_parameter_bounds(&osc->node, id), (std::array<f64, 2>{0, 10}));
    EXPECT_TRUE(osc->node.parameter_bounds_overrides.empty());
    // The range [0, 1] of a [3]f64 holding (-5, 0.5, 5) becomes [-5, 5].
    osc->exposed.position[0] = -5;
    osc->exposed.position[1] = 0.5;
    osc->exposed.position[2] = 5;
    set_parameter_bounds(&osc->node, P_EXPOSED_POSITION, std::array<f64, 2>{0, 1}, false);
    fit_exposed_parameter_bounds(&osc->node);
    EXPECT_EQ(get_parameter_bounds(&osc->node, P_EXPOSED_POSITION), (std::array<f64, 2>{-5, 5}));
}

TEST_F(Subgraphs, PathsIdsAndQueriesDescend) {
    std::vector<Node*> path;
    EXPECT_TRUE(find_subgraph_path(w.root, &osc->node, &path));
    EXPECT_EQ(path, (std::vector<Node*>{&osc->node, &middle->node, &outer->node}));
    path.clear();
    Node_Test_Oscillator* loose = new_node<Node_Test_Oscillator>(&w.registry);
    EXPECT_FALSE(find_subgraph_path(w.root, &loose->node, &path));
    delete_node(&loose->node);

    EXPECT_EQ(find_node_by_id_recursive(w.root, osc->node.id), &osc->node);
    u64 before = osc->node.id;
    randomize_node_ids(&outer->node);
    EXPECT_NE(osc->node.id, before);
    EXPECT_EQ(find_single_node<Node_Test_Oscillator>(w.root), osc);
    std::vector<Node*> all;
    collect_all_nodes(w.root, &all);
    EXPECT_EQ(all, (std::vector<Node*>{&outer->node, &middle->node, &osc->node}));
    EXPECT_EQ(count_nodes_of_type(w.root, base::type_of<Node_Test_Oscillator>()), 1);
    middle->node.on = false;  // a switched-off subgraph hides its nodes from counts and finders
    EXPECT_EQ(count_nodes_of_type(w.root, base::type_of<Node_Test_Oscillator>()), 0);
    EXPECT_EQ(find_single_node<Node_Test_Oscillator>(w.root), nullptr);
    std::vector<Node*> collected;
    collect_nodes_of_type(w.root, base::type_of<Node_Test_Oscillator>(), &collected);  // collectors search it anyway
    EXPECT_EQ(collected.size(), 1u);
}

TEST_F(Subgraphs, AGraphThatHoldsItselfEndsTheWalks) {
    // The middle subgraph's graph also lists the outer node, whose graph holds the middle one.
    middle->sub.graph->nodes.push_back(&outer->node);
    std::vector<Node*> all;
    collect_all_nodes(w.root, &all);
    EXPECT_EQ(all.size(), 4u);
    EXPECT_EQ(count_nodes_of_type(w.root, base::type_of<Node_Test_Oscillator>()), 1);
    EXPECT_EQ(find_node_by_id_recursive(w.root, 0), nullptr);
    std::vector<Node*> path;
    EXPECT_FALSE(find_subgraph_path(w.root, nullptr, &path));
    randomize_node_ids(&outer->node);
    middle->sub.graph->nodes.pop_back();
}

TEST_F(Subgraphs, ExposureChainsThatLoopAreRefused) {
    i64 in_middle = add_raw_exposed_parameter(&middle->node, &osc->node, P_FREQUENCY);
    i64 in_outer = add_raw_exposed_parameter(&outer->node, &middle->node, in_middle);
    // A damaged project: the middle item now points back at the outer one.
    middle->sub.exposed[0].node = &outer->node;
    middle->sub.exposed[0].id = in_outer;
    Log_Capture log;
    EXPECT_FALSE(get_exposed_parameter_by_id(&outer->node, in_outer).found);
    EXPECT_TRUE(log.contains("leads round in a loop"));
    EXPECT_FALSE(resolve_exposed_parameter_ref({0, &outer->node, in_outer, {}}).found);
    EXPECT_EQ(get_component_as_normalized_f64(&outer->node, in_outer, 0), 0.0);
    middle->sub.exposed[0].node = &osc->node;
    middle->sub.exposed[0].id = P_FREQUENCY;
}
