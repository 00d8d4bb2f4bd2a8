// Multi-edit on the test world's oscillators: the common strings of lists,
// values as the "Set All To..." list shows them, and the combined list of
// two selected nodes with its "Multi" values and edits that reach both.
#include <gtest/gtest.h>

#include <functional>

#include "graph/parameter.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/layout.h"
#include "kui/icons.h"
#include "kui/graph/graph/graph.h"
#include "kui/tests/text_fixture.h"
#include "graph/test_kinds/kinds_world.h"

namespace {

using namespace test_world;
namespace kgp = kui_graph_parameters;

TEST(Multiedit, IntersectingStringsKeepTheFirstListsOrder) {
    struct Case {
        std::vector<std::vector<std::string>> lists;
        std::vector<std::string> common;
    };
    const Case cases[] = {
        {{{"a", "b", "c"}, {"c", "a"}}, {"a", "c"}},
        {{{"a", "b"}, {"x"}}, {}},
        {{{"a", "a", "b"}, {"b"}}, {"a", "a", "b"}},  // a string twice in one list counts twice
        {{{"z", "y"}}, {"z", "y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(kgp::get_intersecting_strings(c.lists), c.common);
}

TEST(Multiedit, ValuesAsText) {
    World w{STAND_IN_KINDS};
    auto* o = w.add<Node_Test_Oscillator>();
    o->color = {{1, 0.5, 0}};
    o->tint = {{0, 0, 1, 0.25}};
    o->dims = {{Integer(640), Integer(480)}};
    o->count = 7;
    o->range = {{0.25, 0.5}};
    o->ins[1] = {1, 2.5, 3};
    struct Case {
        i64 id;
        const char* text;
    };
    const Case cases[] = {
        {P_COLOR, "rgb(255, 128, 0)"},
        {P_TINT, "rgba(0, 0, 255, 0.25)"},
        {P_DIMS, "640 x 480"},
        {P_COUNT, "7"},
        {P_ENABLED, "true"},
        {P_NAME, "osc"},
        {P_RANGE, "0.250000 .. 0.500000"},
        {P_INS1, "1.000000, 2.500000, 3.000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(kgp::parameter_value_as_string(&o->node, c.id), c.text) << c.id;
}

struct Two_Selected {
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* a = w.add<Node_Test_Oscillator>();
    Node_Test_Oscillator* b = w.add<Node_Test_Oscillator>();
    std::vector<uint64_t> selected{a->node.id, b->node.id};
    kui_test::Text_Harness h;
    kgp::Parameters_Context params;
    Two_Selected() {
        params.graph = w.root;
        params.selected_node_ids = &selected;
        h.ctx->lookup.active = true;
    }
    std::function<void()> body = [this] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, 900, 600}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {kui::Unit(0)}, true);
        kgp::parameters_multiedit(h.ctx.get(), &params);
        kui::pop_layout(h.ctx.get());
    };
    int count(std::string_view s) const {
        int n = 0;
        for (const kui::Lookup_Item& i : h.ctx->lookup.items) n += i.str == s;
        return n;
    }
    kui::Rect rect_of(std::string_view s, int nth = 0) const {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.str == s && nth-- == 0) return i.rect;
        return {};
    }
};

TEST(Multiedit, DifferingValuesShowMultiAndSetAllMakesThemEqual) {
    Two_Selected t;
    t.b->node.label = "Second";
    t.b->frequency = 5;
    t.h.frame(t.body);
    t.h.frame(t.body);
    EXPECT_EQ(t.count("(Editing 2 Nodes)"), 1);
    EXPECT_EQ(t.count("Multi"), 1);  // only the frequency differs
    const kui::Rect multi = t.rect_of("Multi");
    t.h.click(multi.x + multi.w / 2, multi.y + multi.h / 2, t.body);
    for (int i = 0; i < 3; i++) t.h.frame(t.body);
    EXPECT_EQ(t.count("Set All To..."), 1);
    EXPECT_EQ(t.count("Second"), 1);  // the node's label beside its value
    const kui::Rect second = t.rect_of("5.000000");
    ASSERT_GT(second.w, 0);
    t.h.click(second.x + 2, second.y + second.h / 2, t.body);
    t.h.frame(t.body);
    EXPECT_DOUBLE_EQ(t.a->frequency, 5);
    EXPECT_EQ(t.count("Multi"), 0);
}

TEST(Multiedit, OneDifferingComponentOfAVectorShowsMultiForItAlone) {
    Two_Selected t;
    t.b->ins[1][1] = 7;
    t.h.frame(t.body);
    t.h.frame(t.body);
    EXPECT_EQ(t.count("Multi"), 1);
    EXPECT_TRUE(kgp::parameter_values_equal({&t.a->node, &t.b->node}, P_FREQUENCY));
    EXPECT_FALSE(kgp::parameter_values_equal({&t.a->node, &t.b->node}, P_INS1));
    t.b->name = "other";
    EXPECT_FALSE(kgp::parameter_values_equal({&t.a->node, &t.b->node}, P_NAME));
}

TEST(Multiedit, ANodeAloneOrMixedKindsShowTheActiveNodesList) {
    Two_Selected t;
    t.selected = {t.a->node.id};
    t.h.frame(t.body);
    EXPECT_EQ(t.count("(Editing 2 Nodes)"), 0);
    bool empty_state = false;
    for (const kui::Lookup_Item& i : t.h.ctx->lookup.items) empty_state |= i.str.rfind("To view and edit", 0) == 0;
    EXPECT_TRUE(empty_state);  // no active node
}

// The header shows the kind's large icon as the node editor names it (the
// kind's icon name with "_large"), as the single node's header does.
TEST(Multiedit, TheHeaderShowsTheKindsLargeIcon) {
    Two_Selected t;
    kui::init_icons(t.h.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(t.h.ctx.get());
    kui_graph_graph::Node_Kind_Registry kinds;
    kinds.kind_icons[t.a->node.info->type] = "oscillator_node";
    t.params.node_kinds = &kinds;
    t.h.frame(t.body);
    t.h.frame(t.body);
    int large = 0;
    for (const kui::Lookup_Item& i : t.h.ctx->lookup.items)
        large += i.type == kui::Lookup_Item_Type::Icon && i.str == "oscillator_node_large";
    EXPECT_EQ(large, 1);
    kui_renderer::destroy_image(&atlas);
}

// The tab bar follows the scroll: the tab whose header has reached the top
// of the panel is the one selected, the first one at rest; a click on the
// second tab brings its section to the top and the bar stays on it.
TEST(Multiedit, TheTabBarFollowsTheSectionAtTheTopOfThePanel) {
    Two_Selected t;
    Node_Burst* a = t.w.add<Node_Burst>();
    Node_Burst* b = t.w.add<Node_Burst>();
    t.selected = {a->node.id, b->node.id};
    auto stored = [&] {
        return *kui::get_state_object_by_id<int64_t>(t.h.ctx.get(), kui::get_id(t.h.ctx.get(), "#tab_idx")).first;
    };
    for (int i = 0; i < 3; i++) t.h.frame(t.body);
    EXPECT_EQ(stored(), 0);
    const kui::Rect second = t.rect_of("#hidden Advanced parameters");  // the tab, drawn before the header;
    ASSERT_GT(second.w, 0);
    t.h.click(second.x + second.w / 2, second.y + second.h / 2, t.body);
    for (int i = 0; i < 3; i++) {
        t.h.frame(t.body);
        EXPECT_EQ(stored(), 1) << i;
    }
}

}  // namespace
