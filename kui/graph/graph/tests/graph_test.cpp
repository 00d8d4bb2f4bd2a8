// The node-graph editor's rules: the link rules with their messages, the
// view's zoom limits and centring, the kind colours, group colours, the graph
// tree's rows and filter; and the editor driven frame by frame: clicks, the
// marquee, the active node and the selected ids.
#include <gtest/gtest.h>

#include "kui/icons.h"

#include <algorithm>
#include <set>

#include "base/reflect_define.h"
#include "graph/graph.h"
#include "kui/graph/graph/graph.h"
#include "kui/tests/kui_fixture.h"

namespace graph_editor_test {

struct Node_Source {
    graph::Node node;
};
struct Node_Sink {
    graph::Node node;
};
BASE_REFLECT_DECLARE(Node_Source);
BASE_REFLECT_DECLARE(Node_Sink);
BASE_REFLECT_RECORD(Node_Source, (node))
BASE_REFLECT_RECORD(Node_Sink, (node))

}  // namespace graph_editor_test

namespace {

using graph_editor_test::Node_Sink;
using graph_editor_test::Node_Source;
namespace kgg = kui_graph_graph;

graph::Pin_Info pin(std::string_view label, bool singleton = false, std::span<const graph::Type_Id> types = {}) {
    graph::Pin_Info p;
    p.base.label = label;
    p.base.singleton = singleton;
    p.base.compatible_types = types;
    return p;
}

// Source: inputs "In", "Single" (singleton), "Only Sinks"; outputs "Out",
// "Single Out" (singleton), "To Sinks", "Refused". Sink: "In" and "Out".
struct Graph_Fixture : ::testing::Test {
    graph::Registry registry;
    graph::Node_Info source_info, sink_info;
    std::array<graph::Type_Id, 1> sink_only{};
    std::vector<graph::Pin_Info> source_in, source_out, sink_in, sink_out;
    graph::Context* g = nullptr;

    void SetUp() override {
        graph::registry_init(&registry);
        sink_only = {base::type_of<Node_Sink>()};
        source_in = {pin("In"), pin("Single", true), pin("Only Sinks", false, sink_only)};
        source_out = {pin("Out"), pin("Single Out", true), pin("To Sinks", false, sink_only), pin("Refused")};
        sink_in = {pin("In")};
        sink_out = {pin("Out")};
        source_info.base.label = "Source";
        source_info.base.toggleable = true;
        source_info.base.description = "Makes things";
        source_info.input_pins = source_in;
        source_info.output_pins = source_out;
        sink_info.base.label = "Sink";
        sink_info.input_pins = sink_in;
        sink_info.output_pins = sink_out;
        ASSERT_TRUE(graph::registry_add_node<Node_Source>(&registry, &source_info));
        ASSERT_TRUE(graph::registry_add_node<Node_Sink>(&registry, &sink_info));
        registry.check_pin_compatibility = [](graph::Output_Pin* o, graph::Input_Pin*) {
            graph::Pin_Compatibility c;
            if (o->base.info && o->base.info->label == "Refused") c = {false, "The registry refuses this pin"};
            return c;
        };
        g = graph::new_context(&registry);
    }
    void TearDown() override {
        graph::delete_context(g, true);
        graph::registry_fini(&registry);
    }
    graph::Node* source() { return add(&graph::new_node<Node_Source>(&registry)->node); }
    graph::Node* sink() { return add(&graph::new_node<Node_Sink>(&registry)->node); }
    graph::Node* add(graph::Node* n) {
        graph::add_node_without_selecting(g, n);
        return n;
    }
    static graph::Pin* out(graph::Node* n, size_t i) { return &n->outputs[i]->base; }
    static graph::Pin* in(graph::Node* n, size_t i) { return &n->inputs[i]->base; }
    static void link(graph::Pin* o, graph::Pin* i) { graph::link_pin(graph::as_output(o), graph::as_input(i)); }
    std::string refusal(graph::Pin* o, graph::Pin* i, bool allow_replace) {
        std::string message;
        const bool ok = kgg::validate_link(&message, &registry, o, i, allow_replace);
        return ok ? std::string("ok:") + message : message;
    }
};

using Link_Rules = Graph_Fixture;

TEST_F(Link_Rules, EachRefusalHasItsMessageAndTheRestAreAllowed) {
    graph::Node *a = source(), *a2 = source(), *a3 = source(), *b = sink(), *b2 = sink(), *b3 = sink(), *c = sink();
    // A chain a -> b -> c for the existing and effective links and the cycle.
    link(out(a, 0), in(b, 0));
    link(out(b, 0), in(c, 0));
    // Singletons already linked once.
    link(out(b2, 0), in(a2, 1));
    link(out(a3, 1), in(b3, 0));

    struct Case {
        graph::Pin *output, *input;
        bool allow_replace;
        std::string_view expected;
    };
    const Case cases[] = {
        {out(a, 0), in(b, 0), true, "Connection already exists"},
        {out(a, 0), in(c, 0), false, "Effective connection already exists"},
        {out(a, 0), in(a, 0), true, "Pins share the same parent"},
        {out(b, 0), in(a2, 1), false, "Input can only have one connection"},
        {out(a3, 1), in(c, 0), false, "Output can only have one connection"},
        {out(a2, 0), in(a, 2), true, "Node is not compatible with input pin"},
        {out(a, 2), in(a2, 0), true, "Output pin is not compatible with node"},
        {out(c, 0), in(a, 0), true, "Connection would result in a cycle"},
        {out(a, 3), in(c, 0), true, "The registry refuses this pin"},
        // Allowed: a fresh link, a link to another node of the same chain, a
        // singleton input whose link the new one replaces, a compatible pair.
        {out(a2, 0), in(c, 0), true, "ok:"},
        {out(a, 0), in(c, 0), true, "ok:"},
        {out(b, 0), in(a2, 1), true, "ok:"},
        {out(a, 2), in(c, 0), true, "ok:"},
        {out(b, 0), in(a2, 2), true, "ok:"},
    };
    for (const Case& k : cases)
        EXPECT_EQ(refusal(k.output, k.input, k.allow_replace), k.expected)
            << k.output->info->label << " -> " << k.input->info->label;
}

TEST_F(Link_Rules, BoundaryPinsAreJudgedByTheConcretePinsBehindThem) {
    graph::Node *a = source(), *b = sink(), *c = sink(), *boundary = sink(), *inner = sink();
    // An input boundary pin of a subgraph node stands for the pins its inner
    // pin links to.
    graph::Pin_Info_Base* info = graph::new_pin_info(&registry, "Boundary In", "", {}, false);
    graph::Input_Pin* gate = graph::add_input_pin(boundary, info);
    graph::Pin_Info_Base* inner_info = graph::new_pin_info(&registry, "Inner", "", {}, false);
    graph::Output_Pin* inside = graph::add_output_pin(inner, inner_info);
    gate->base.passthrough = &inside->base;
    // Nothing behind the boundary: the link is allowed whatever it is.
    EXPECT_EQ(refusal(out(a, 0), &gate->base, true), "ok:");
    link(&inside->base, in(a, 1));
    // Resolved to a's linked singleton while the boundary itself has no link.
    EXPECT_EQ(refusal(out(b, 0), &gate->base, true), "Destination input can only have one connection");
    // A second concrete pin on the output's own node is refused by the rule
    // applied to each pin behind the boundary.
    graph::unlink_pin(graph::Any_Pin_Ptr(graph::as_input(in(a, 1))));
    link(&inside->base, in(b, 0));
    link(&inside->base, in(c, 0));
    EXPECT_EQ(refusal(out(c, 0), &gate->base, true), "Pins share the same parent");

    // An output boundary that stands for two concrete outputs cannot feed a
    // singleton input.
    graph::Pin_Info_Base* out_info = graph::new_pin_info(&registry, "Boundary Out", "", {}, false);
    graph::Output_Pin* gate_out = graph::add_output_pin(boundary, out_info);
    graph::Pin_Info_Base* inner_in_info = graph::new_pin_info(&registry, "Inner In", "", {}, false);
    graph::Input_Pin* collect = graph::add_input_pin(inner, inner_in_info);
    gate_out->base.passthrough = &collect->base;
    link(out(b, 0), &collect->base);
    link(out(c, 0), &collect->base);
    graph::Node* d = source();
    EXPECT_EQ(refusal(&gate_out->base, in(d, 1), true), "Destination input can only have one effective connection");
}

TEST_F(Link_Rules, ReachingFollowsTheLinksDownstream) {
    graph::Node *a = source(), *b = sink(), *c = sink(), *lone = sink();
    link(out(a, 0), in(b, 0));
    link(out(b, 0), in(c, 0));
    EXPECT_TRUE(kgg::node_reaches(a, c));
    EXPECT_TRUE(kgg::node_reaches(c, c));
    EXPECT_FALSE(kgg::node_reaches(c, a));
    EXPECT_FALSE(kgg::node_reaches(a, lone));
    EXPECT_TRUE(kgg::pin_reaches(out(a, 0), in(c, 0)));
    EXPECT_FALSE(kgg::pin_reaches(out(b, 0), in(b, 0)));
}

TEST(Graph_View, ZoomStaysWithinItsLimitsAndKeepsThePointUnderTheAnchor) {
    struct Case {
        double zoom;
        int32_t delta;
        double expected;
    };
    for (const Case& c : {Case{1, 120, 1.4}, Case{1, -120, 0.6}, Case{2, 120, 2}, Case{1.9, 120, 2}, Case{0.25, -120, 0.25},
                          Case{0.3, -120, 0.25}, Case{1, 0, 1}, Case{0.5, 30, 0.55}})
        EXPECT_DOUBLE_EQ(kgg::wheel_zoom(c.zoom, c.delta), c.expected) << c.zoom << " " << c.delta;
    // The graph point under the anchor stays: (scroll + D) / zoom is kept.
    const std::array<int32_t, 2> s = kgg::scroll_for_zoom({100, -40}, {300, 200}, 1.0, 2.0);
    EXPECT_EQ(s, (std::array<int32_t, 2>{500, 120}));
    EXPECT_EQ(kgg::scroll_for_zoom(s, {300, 200}, 2.0, 1.0), (std::array<int32_t, 2>{100, -40}));
}

TEST(Graph_View, CentringPutsTheMeanCentreOfTheItemsInTheMiddle) {
    kgg::Graph_State s;
    s.area = {100, 50, 400, 300};
    int a = 0, b = 0, missing = 0;
    s.rect_cache[&a] = {200, 100, 40, 20};   // centre (220, 110)
    s.rect_cache[&b] = {400, 300, 60, 40};   // centre (430, 320)
    const void* two[] = {&a, &b};
    // Mean centre (325, 215); the area's centre is (300, 200).
    EXPECT_EQ(kgg::center_view_on_items(&s, {10, 20}, two), (std::array<int32_t, 2>{35, 35}));
    // An item without a rectangle counts as centred at (0, 0).
    const void* three[] = {&a, &b, &missing};
    EXPECT_EQ(kgg::center_view_on_items(&s, {0, 0}, three), (std::array<int32_t, 2>{-84, -57}));
    EXPECT_EQ(kgg::center_view_on_items(&s, {7, 8}, {}), (std::array<int32_t, 2>{7, 8}));
}

TEST(Graph_Colors, GroupColoursComeFromThePaletteElseTheStyle) {
    kui_test::Harness h;
    const kui_renderer::Color header = h.ctx->style.color(kui::Color_Id::Group_Header);
    struct Case {
        int64_t idx;
        kui_renderer::Color c;
    };
    for (const Case& c : {Case{0, header}, Case{10, header}, Case{-1, header}, Case{1, {34, 44, 99, 255}},
                          Case{3, {106, 31, 55, 255}}, Case{9, {16, 52, 56, 255}}}) {
        const kui_renderer::Color got = kgg::group_color(h.ctx.get(), c.idx);
        EXPECT_EQ(std::tie(got.r, got.g, got.b, got.a), std::tie(c.c.r, c.c.g, c.c.b, c.c.a)) << c.idx;
    }
}

using Kind_Colors = Graph_Fixture;

TEST_F(Kind_Colors, AKindsColourFollowsTheStyleAndAKindWithoutOneIsText) {
    kui_test::Harness h;
    kgg::Node_Kind_Registry kinds;
    kinds.kind_colors[base::type_of<Node_Source>()] = kui::Color_Id::Node_Forces;
    kinds.kind_icons[base::type_of<Node_Source>()] = "point_node";
    graph::Node *a = source(), *b = sink();
    h.ctx->style.colors[size_t(kui::Color_Id::Node_Forces)] = {1, 2, 3, 255};
    const kui_renderer::Color ca = kgg::node_color(h.ctx.get(), &kinds, a);
    EXPECT_EQ(std::tie(ca.r, ca.g, ca.b), std::make_tuple(1, 2, 3));
    h.ctx->style.colors[size_t(kui::Color_Id::Node_Forces)] = {9, 8, 7, 255};
    EXPECT_EQ(kgg::node_color(h.ctx.get(), &kinds, a).r, 9);
    const kui_renderer::Color text = h.ctx->style.color(kui::Color_Id::Text);
    EXPECT_EQ(kgg::node_color(h.ctx.get(), &kinds, b).r, text.r);
    EXPECT_EQ(kgg::node_color(h.ctx.get(), nullptr, a).r, text.r);
    // The graph draws the small form of the icon; the instance's comes first.
    EXPECT_EQ(kgg::kind_icon(&kinds, a), "point_node_small");
    EXPECT_EQ(kgg::kind_icon(&kinds, b), "");
    kinds.node_icon = [](const void*, graph::Node*) { return std::string_view("sphere_node"); };
    EXPECT_EQ(kgg::kind_icon(&kinds, a), "sphere_node_small");
}

using Graph_Tree = Graph_Fixture;

TEST_F(Graph_Tree, RowsListTheUpstreamNodesOnceAndTheFilterHidesOnlyTopLevelRows) {
    graph::Node *a = source(), *b = sink(), *c = source();
    a->label = "Smoke source";
    b->label = "Mixer";
    c->label = "Fire";
    // A -> B -> C, and B into two inputs of C.
    link(out(a, 0), in(b, 0));
    link(out(b, 0), in(c, 0));
    link(out(b, 0), in(c, 2));
    EXPECT_EQ(kgg::tree_children(c), std::vector<graph::Node*>{b});
    EXPECT_EQ(kgg::tree_children(b), std::vector<graph::Node*>{a});
    EXPECT_TRUE(kgg::tree_children(a).empty());
    struct Case {
        std::string_view search;
        std::vector<graph::Node*> shown;
    };
    for (const Case& k : {Case{"", {a, b, c}}, Case{"fire", {c}}, Case{"SMOKE", {a}}, Case{"so mo", {a}},
                          Case{"water", {}}, Case{"i", {b, c}}}) {
        std::vector<graph::Node*> shown;
        for (graph::Node* n : g->nodes)
            if (kgg::tree_row_matches(n, k.search)) shown.push_back(n);
        EXPECT_EQ(shown, k.shown) << k.search;
    }
    // A node without a label is matched by its kind's label.
    graph::Node* unnamed = sink();
    EXPECT_TRUE(kgg::tree_row_matches(unnamed, "sink"));
}

}  // namespace

namespace {

// The editor run frame by frame in an 800 x 600 area.
struct Editor : Graph_Fixture {
    kui_test::Harness h{kui::default_style(), true};
    kgg::Graph_Settings settings;
    std::vector<uint64_t> selected_ids;
    kgg::Node_Kind_Registry kinds;
    std::string search;
    bool search_active = false;

    void SetUp() override {
        Graph_Fixture::SetUp();
        settings.selected_node_ids = &selected_ids;
        settings.ui_nodes = &kinds;
    }
    void TearDown() override {
        h.frame([] {});  // nothing references the graph once it is gone
        Graph_Fixture::TearDown();
    }
    void frame() {
        h.frame([&] {
            kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
            kgg::graph(h.ctx.get(), g, &settings, search, search_active);
            kui::pop_layout(h.ctx.get());
        });
    }
    kgg::Graph_State* state() { return kgg::find_graph_state(h.ctx.get(), g); }
    kui::Rect rect(const void* item) { return state()->rect_cache.at(item); }
    void click(int x, int y) {
        h.click(x, y, [&] { frame(); });
    }
};

TEST_F(Editor, ANewEditorCentresOnItsNodesOnceAndClicksSelectAndActivate) {
    graph::Node *a = source(), *b = sink();
    a->pos = {1000, 1000};
    b->pos = {1300, 1100};
    frame();
    ASSERT_NE(state(), nullptr);
    EXPECT_DOUBLE_EQ(state()->zoom, 1.0);
    // The first frame asks for the centring; it shows from the next.
    frame();
    // The mean centre of the two nodes is in the middle of the area.
    const kui::Rect ra = rect(a), rb = rect(b);
    EXPECT_NEAR((ra.x + ra.w / 2 + rb.x + rb.w / 2) / 2, 400, 1);
    EXPECT_NEAR((ra.y + ra.h / 2 + rb.y + rb.h / 2) / 2, 300, 1);
    frame();
    EXPECT_EQ(rect(a), ra);  // only once
    const int h_row = h.ctx->style.size(kui::Size_Id::Height);
    click(ra.x + h_row + 6, ra.y + h_row / 2);
    EXPECT_EQ(selected_ids, std::vector<uint64_t>{a->id});
    EXPECT_EQ(g->active_node_id, a->id);
    EXPECT_EQ(a->z_index, g->top_z_index);
    // Ctrl adds the second; two selected leave no active node.
    h.ctx->io.modifiers = kui::bit(kui::Modifier_Key::Ctrl);
    click(rb.x + h_row + 6, rb.y + h_row / 2);
    h.ctx->io.modifiers = 0;
    EXPECT_EQ(std::set<uint64_t>(selected_ids.begin(), selected_ids.end()), (std::set<uint64_t>{a->id, b->id}));
    EXPECT_EQ(g->active_node_id, 0u);
    // Empty space clears the selection.
    click(20, 20);
    EXPECT_TRUE(selected_ids.empty());
    // The active node set from outside becomes the selection.
    g->active_node_id = b->id;
    frame();
    EXPECT_EQ(selected_ids, std::vector<uint64_t>{b->id});
}

// Resting on a node's enable toggle shows its tooltip and, beside the info
// icon, the rules of Shift and Ctrl clicks.
TEST_F(Editor, TheEnableTogglesHintStatesItsModifierRulesBesideTheInfoIcon) {
    kui::init_icons(h.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(h.ctx.get());
    graph::Node* a = source();
    frame();
    frame();
    const kui::Rect ra = rect(a);
    const int h_row = h.ctx->style.size(kui::Size_Id::Height);
    h.ctx->lookup.active = true;
    h.ctx->lookup.tooltips = true;
    h.move(ra.x + ra.w - h_row / 2, ra.y + h_row / 2);
    for (int i = 0; i < 8; i++) {
        h.frame(
            [&] {
                kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
                kgg::graph(h.ctx.get(), g, &settings, search, search_active);
                kui::pop_layout(h.ctx.get());
            },
            0.2);
    }
    h.ctx->lookup.items.clear();
    frame();
    std::string texts;
    bool icon = false;
    for (const kui::Lookup_Item& i : h.ctx->lookup.items) {
        if (i.type == kui::Lookup_Item_Type::Text) texts += i.str + " ";
        if (i.type == kui::Lookup_Item_Type::Icon && i.str == "info_small") icon = true;
    }
    EXPECT_TRUE(icon);
    for (std::string_view words : {"Enables or disables the node;", "Shift+Click", "Ctrl+Click"})
        EXPECT_NE(texts.find(words), std::string::npos) << words << " in " << texts;
    kui_renderer::destroy_image(&atlas);
}

TEST_F(Editor, AMarqueeSelectsWhatItTouchesAndCtrlTogglesAgainstTheSelectionItStartedWith) {
    graph::Node *a = source(), *b = sink(), *c = sink();
    a->pos = {0, 0};
    b->pos = {0, 150};
    c->pos = {400, 0};
    frame();
    frame();
    const kui::Rect ra = rect(a), rb = rect(b), rc = rect(c);
    const auto drag = [&](int x0, int y0, int x1, int y1) {
        h.move(x0, y0);
        frame();
        h.press(x0, y0);
        frame();
        h.move((x0 + x1) / 2, (y0 + y1) / 2);
        frame();
        h.move(x1, y1);
        frame();
        h.release(x1, y1);
        frame();
        return std::set<uint64_t>(selected_ids.begin(), selected_ids.end());
    };
    EXPECT_EQ(drag(ra.x - 10, ra.y - 10, ra.x + 5, rb.y + 5), (std::set<uint64_t>{a->id, b->id}));
    // Without Ctrl a new marquee replaces the selection.
    EXPECT_EQ(drag(rc.x - 10, rc.y - 10, rc.x + 5, rc.y + 5), (std::set<uint64_t>{c->id}));
    // With Ctrl it toggles what it covers: c off, b on.
    h.ctx->io.modifiers = kui::bit(kui::Modifier_Key::Ctrl);
    EXPECT_EQ(drag(std::min(rb.x, rc.x) - 10, rc.y - 10, rc.x + 5, rb.y + 5).count(c->id), 0u);
    h.ctx->io.modifiers = 0;
    EXPECT_EQ(std::set<uint64_t>(selected_ids.begin(), selected_ids.end()), (std::set<uint64_t>{a->id, b->id}));
}

TEST_F(Editor, SearchSelectsTheMatchingNodeAndTheWheelZoomsWithinItsLimits) {
    graph::Node *a = source(), *b = sink();
    a->label = "Smoke";
    b->pos = {2000, 900};
    frame();
    frame();
    search = "smoke";
    search_active = true;
    frame();
    EXPECT_EQ(selected_ids, std::vector<uint64_t>{a->id});
    const kui::Rect ra = rect(a);
    frame();
    EXPECT_NEAR(rect(a).x + ra.w / 2, 400, 1);  // brought to the middle
    search.clear();
    frame();
    EXPECT_TRUE(selected_ids.empty());
    search_active = false;
    h.move(400, 300);
    for (int i = 0; i < 10; i++) {
        h.ctx->io.scroll_delta[1] = 40;
        frame();
    }
    EXPECT_DOUBLE_EQ(state()->zoom, kgg::MAX_ZOOM);
    for (int i = 0; i < 20; i++) {
        h.ctx->io.scroll_delta[1] = -40;
        frame();
    }
    EXPECT_DOUBLE_EQ(state()->zoom, kgg::MIN_ZOOM);
}

TEST_F(Editor, DoubleClickingATitleRenamesTheNodeInPlaceUntilTheBoxLosesTheFocus) {
    graph::Node* a = source();
    frame();
    frame();
    const kui::Rect ra = rect(a);
    const int h_row = h.ctx->style.size(kui::Size_Id::Height);
    const int x = ra.x + h_row + 6, y = ra.y + h_row / 2;
    click(x, y);
    EXPECT_EQ(state()->rename_node, nullptr);
    h.press(x, y);
    frame();
    h.release(x, y);
    frame();
    frame();
    EXPECT_EQ(state()->rename_node, a);
    EXPECT_EQ(h.ctx->active_id, h.ctx->text_edit_state.id);
    click(20, 20);
    EXPECT_EQ(state()->rename_node, nullptr);
}

}  // namespace
