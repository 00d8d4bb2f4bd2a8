// The override cycler's click rules, the warning before timeline keys are
// erased, the parameter clipboard and renaming a label in place, on the
// test world's oscillator kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "curve/curve.h"
#include "graph/automation.h"
#include "graph/evaluate.h"
#include "graph/parameter.h"
#include "kui/clipboard.h"
#include "kui/dialog_box/dialog_box.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/icons.h"
#include "kui/layout.h"
#include "kui/tests/text_fixture.h"
#include "graph/test_kinds/kinds_world.h"

namespace {

using namespace test_world;
namespace kgp = kui_graph_parameters;
using O = graph::Parameter_Override;
namespace IB = kui::Interaction_Bit;

void set_override(Node* n, i64 id, O o) {
    switch (o) {
    case O::Automation: ASSERT_TRUE(graph::add_parameter_automation(n, id)); break;
    case O::Pin: graph::add_parameter_pin(n, id); break;
    case O::Randomization: ASSERT_TRUE(graph::add_parameter_randomization(n, id)); break;
    default: break;
    }
    ASSERT_EQ(graph::get_parameter_override(n, id), o);
}

kgp::Cycler_Change click_on(std::vector<Node*> nodes, i64 id, uint16_t button, bool shift = false) {
    kgp::Cycler_Change c;
    c.nodes = std::move(nodes);
    c.parameter_id = id;
    c.button_result = button;
    c.modifiers = shift ? kui::bit(kui::Modifier_Key::Shift) : 0;
    c.time = 0.5;
    return c;
}

TEST(Cycler, ClicksStepThroughTheOverrides) {
    struct Case {
        O before;
        uint16_t button;
        bool shift;
        O after;
    };
    const uint16_t left = IB::Pressed, right = IB::Right_Clicked;
    const Case cases[] = {
        {O::None, left, false, O::Automation},   {O::Automation, left, false, O::Pin},
        {O::Pin, left, false, O::None},          {O::Randomization, left, false, O::None},
        {O::None, right, false, O::Pin},         {O::Pin, right, false, O::Automation},
        {O::Automation, right, false, O::None},  {O::Randomization, right, false, O::Automation},
        {O::None, left, true, O::Randomization}, {O::Automation, right, true, O::Randomization},
        {O::Pin, left, true, O::Randomization},
    };
    for (const Case& c : cases) {
        World w{STAND_IN_KINDS};
        Node* n = &w.add<Node_Test_Oscillator>()->node;
        set_override(n, P_FREQUENCY, c.before);
        kgp::cycler_perform_change(nullptr, click_on({n}, P_FREQUENCY, c.button, c.shift));
        EXPECT_EQ(graph::get_parameter_override(n, P_FREQUENCY), c.after)
            << int(c.before) << " button " << c.button << " shift " << c.shift;
    }
}

TEST(Cycler, ShiftClickOnARandomizedParameterResetsItsRanges) {
    World w{STAND_IN_KINDS};
    Node* n = &w.add<Node_Test_Oscillator>()->node;
    set_override(n, P_INS1, O::Randomization);
    n->parameter_randomization[P_INS1][1] = {0.2, 0.3};
    kgp::cycler_apply_change(click_on({n}, P_INS1, IB::Pressed, true));
    EXPECT_EQ(graph::get_parameter_override(n, P_INS1), O::Randomization);
    EXPECT_EQ(n->parameter_randomization[P_INS1][1], (std::array<double, 2>{0, 1}));
}

TEST(Cycler, TheNewTimelineOverrideHoldsAKeyPerComponentWhenAsked) {
    for (bool add_key : {true, false}) {
        World w{STAND_IN_KINDS};
        Node* n = &w.add<Node_Test_Oscillator>()->node;
        kgp::Cycler_Change c = click_on({n}, P_INS1, IB::Pressed);
        c.add_key = add_key;
        kgp::cycler_apply_change(c);
        ASSERT_EQ(graph::get_parameter_override(n, P_INS1), O::Automation);
        for (int lane = 0; lane < 3; lane++) {
            const auto& keys = n->parameter_automation[P_INS1].lanes[size_t(lane)].keys;
            ASSERT_EQ(keys.size(), add_key ? 1u : 0u) << lane;
            if (add_key) {
                EXPECT_DOUBLE_EQ(keys[0]->position, 0.5);
            }
        }
    }
}

TEST(Cycler, LeavingATimelineOverrideWithKeysAsksFirst) {
    struct Case {
        int keys;  // in lane 0
        bool asked;
        int64_t answer;  // 0 "Continue", 1 "Cancel"
        O after;
    };
    for (const Case& c : {Case{1, false, 0, O::Pin}, Case{2, true, 1, O::Automation}, Case{2, true, 0, O::Pin}}) {
        World w{STAND_IN_KINDS};
        Node* n = &w.add<Node_Test_Oscillator>()->node;
        set_override(n, P_FREQUENCY, O::Automation);
        for (int k = 0; k < c.keys; k++) graph::add_automation_key(n, P_FREQUENCY, k * 1.0, -1);
        kui_dialog_box::Dialog_Box dialog;
        kgp::Parameters_Context params;
        params.dialog = &dialog;
        kgp::cycler_perform_change(&params, click_on({n}, P_FREQUENCY, IB::Pressed));
        EXPECT_EQ(dialog.open_requested, c.asked);
        if (c.asked) {
            EXPECT_EQ(dialog.title, "Switch From Timeline Override");
            EXPECT_EQ(dialog.buttons, (std::vector<std::string>{"Continue", "Cancel"}));
            EXPECT_EQ(graph::get_parameter_override(n, P_FREQUENCY), O::Automation);  // nothing before the answer
            dialog.callback(dialog.user_data, c.answer, nullptr);
        }
        EXPECT_EQ(graph::get_parameter_override(n, P_FREQUENCY), c.after) << c.keys << " keys, answer " << c.answer;
    }
}

TEST(Cycler, NodesThatDisagreeAreAllClearedUnlessShiftIsHeld) {
    World w{STAND_IN_KINDS};
    Node* a = &w.add<Node_Test_Oscillator>()->node;
    Node* b = &w.add<Node_Test_Oscillator>()->node;
    set_override(a, P_FREQUENCY, O::Automation);
    kgp::cycler_apply_change(click_on({a, b}, P_FREQUENCY, IB::Right_Clicked));
    EXPECT_EQ(graph::get_parameter_override(a, P_FREQUENCY), O::None);
    EXPECT_EQ(graph::get_parameter_override(b, P_FREQUENCY), O::None);
    set_override(b, P_FREQUENCY, O::Pin);
    kgp::cycler_apply_change(click_on({a, b}, P_FREQUENCY, IB::Pressed, true));
    EXPECT_EQ(graph::get_parameter_override(a, P_FREQUENCY), O::Randomization);
    EXPECT_EQ(graph::get_parameter_override(b, P_FREQUENCY), O::Randomization);
}

// After the cycler and label cells, the components' slots and the row's
// buttons fit the panel's width: full width in a wide panel, narrower in a
// quarter of a 1024-pixel window, never below twice the Height.
TEST(ParameterRow, ComponentSlotsNarrowToFitThePanel) {
    kui_test::Text_Harness h;
    struct Case {
        int width, slots;
    };
    for (const Case c : {Case{1200, 4}, Case{480, 3}, Case{480, 2}, Case{600, 3}, Case{200, 4}}) {
        h.frame([&] {
            kui::Context* ctx = h.ctx.get();
            kui::push_layout(ctx, {0, 0, c.width, 600}, {0, 0});
            kui::layout_row(ctx, {kui::Unit(22), kui::Unit(184)}, {}, true);
            kui::layout_next(ctx);
            const kui::Rect label = kui::layout_next(ctx);
            const int32_t slot = kgp::component_slot_width(ctx, c.slots);
            const int32_t sx = ctx->style.size(kui::Size_Id::Spacing_X);
            const int32_t full = kui::unit_to_pixels(ctx, kui::Unit(126));
            const int32_t floor = 2 * ctx->style.size(kui::Size_Id::Height);
            const int32_t end = label.x + label.w + sx +
                                c.slots * (kui::unit_to_pixels(ctx, kui::Unit(4)) + slot + 2 * sx) +
                                kui::unit_to_pixels(ctx, kui::Unit(66));
            EXPECT_LE(slot, full) << c.width;
            EXPECT_GE(slot, floor) << c.width;
            if (c.width >= 1200) {
                EXPECT_EQ(slot, full);
            } else if (slot > floor) {
                EXPECT_LE(end, c.width) << c.width << " with " << c.slots << " slots";
            }
            kui::pop_layout(ctx);
        });
    }
}

// Every row of a node's parameter list keeps its reset, favourite and
// bounds buttons inside the panel: in a wide panel, in the Node Details
// panel of an 800 x 600 window (with and without its scrollbar), and in a
// narrower one; the label and the value column give way.
TEST(ParameterRow, TheRowsButtonsStayInsideANarrowPanel) {
    kui_test::Text_Harness h;
    kui::init_icons(h.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(h.ctx.get());
    struct Atlas_Release {
        kui_renderer::Image* image;
        ~Atlas_Release() { kui_renderer::destroy_image(image); }
    } release{&atlas};
    h.ctx->lookup.active = true;
    World w{STAND_IN_KINDS};
    auto* o = w.add<Node_Test_Oscillator>();
    graph::set_parameter_bounds(&o->node, P_FREQUENCY, std::array<double, 2>{0.1, 50}, false);
    ASSERT_TRUE(kgp::has_bounds_override(&o->node, P_FREQUENCY));
    kgp::Parameters_Context params;
    params.graph = w.root;
    const std::string_view buttons[] = {"reset", "random", "star_outlined", "star_filled", "bounds_override"};
    for (const int width : {800, 372, 360, 320}) {
        for (i64 id = 0; id < OSC_PARAMETER_COUNT; id++) {
            if (!graph::get_parameter_info(&o->node, id)) continue;
            h.ctx->lookup.items.clear();
            h.frame([&] {
                kui::push_layout(h.ctx.get(), {0, 0, width, 600}, {0, 0});
                kgp::param_row(h.ctx.get(), &params, &o->node, id, {}, 0);
                kui::pop_layout(h.ctx.get());
            });
            int shown = 0;
            for (const kui::Lookup_Item& it : h.ctx->lookup.items) {
                if (it.type != kui::Lookup_Item_Type::Icon) continue;
                if (std::find(std::begin(buttons), std::end(buttons), it.str) == std::end(buttons)) continue;
                shown++;
                EXPECT_GE(it.rect.x, 0) << it.str << " of " << graph::get_parameter_label(&o->node, id) << " at "
                                        << width;
                EXPECT_LE(it.rect.x + it.rect.w, width)
                    << it.str << " of " << graph::get_parameter_label(&o->node, id) << " at " << width;
            }
            EXPECT_GE(shown, id == P_FREQUENCY ? 3 : 2) << graph::get_parameter_label(&o->node, id) << " at " << width;
        }
    }
}

// The cycler's tooltip shows each of its lines whole.
TEST(Cycler, TheTooltipShowsItsLinesWhole) {
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    h.frame([&] {
        kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
        kgp::cycler_tooltip(h.ctx.get());
        kui::pop_layout(h.ctx.get());
    });
    const auto shown = [&](std::string_view s) {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str == s) return true;
        return false;
    };
    for (std::string_view line :
         {"No Override", "Timeline Override", "Pin Override", "Randomize Override", "Shift+Click to activate"})
        EXPECT_TRUE(shown(line)) << line << " cut short";
}

TEST(ParameterClipboard, APastedValueKeepsItsPlaceAlongTheBoundsAndBringsTheSourcesBounds) {
    kui_test::Text_Harness h;
    World w{STAND_IN_KINDS};
    auto* from = w.add<Node_Test_Oscillator>();
    auto* to = w.add<Node_Test_Oscillator>();
    kui::Context* ctx = h.ctx.get();
    struct Case {
        i64 source, target;
        bool bounds_override;
    };
    // "frequency" [0.1, 20] exponent 2; "squared" [0, 10] exponent 2; "signed_value" [-10, 30].
    for (const Case& c :
         {Case{P_FREQUENCY, P_SQUARED, true}, Case{P_SQUARED, P_SQUARED, false}, Case{P_SIGNED, P_FREQUENCY, true}}) {
        to->node.parameter_bounds_overrides.clear();
        from->frequency = 5;
        from->squared = 6.4;
        from->signed_value = 12;
        kgp::copy_parameter_to_clipboard(ctx, &from->node, c.source);
        EXPECT_EQ(kui::clipboard_payload_kind(ctx), kui::clipboard_parameter);
        ASSERT_TRUE(kgp::paste_parameter_from_clipboard(ctx, &to->node, c.target));
        EXPECT_EQ(kgp::has_bounds_override(&to->node, c.target), c.bounds_override) << c.source << " to " << c.target;
        EXPECT_EQ(graph::get_parameter_bounds(&to->node, c.target), graph::get_parameter_bounds(&from->node, c.source));
        EXPECT_NEAR(graph::get_component_as_normalized_f64(&to->node, c.target, 0),
                    graph::get_component_as_normalized_f64(&from->node, c.source, 0), 1e-12);
    }
    // A vector of bools is copied bool by bool.
    from->toggles[0] = false, from->toggles[1] = true, from->toggles[2] = true;
    to->toggles[0] = true, to->toggles[1] = false, to->toggles[2] = false;
    kgp::copy_parameter_to_clipboard(ctx, &from->node, P_TOGGLES);
    ASSERT_TRUE(kgp::paste_parameter_from_clipboard(ctx, &to->node, P_TOGGLES));
    EXPECT_EQ(std::vector<bool>(to->toggles, to->toggles + 3), (std::vector<bool>{false, true, true}));
    // Plain text on the clipboard pastes nothing.
    ctx->io.set_clipboard(ctx->io.udata, "frequency");
    EXPECT_FALSE(kgp::paste_parameter_from_clipboard(ctx, &to->node, P_FREQUENCY));
}

TEST(ParameterRow, ADoubleClickOnTheLabelRenamesItAndAnEmptyNameRestoresIt) {
    kui_test::Text_Harness h;
    World w{STAND_IN_KINDS};
    auto* o = w.add<Node_Test_Oscillator>();
    kgp::Parameters_Context params;
    params.graph = w.root;
    const auto body = [&] {
        kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
        kgp::param_row(h.ctx.get(), &params, &o->node, P_COUNT, {}, 0);
        kui::pop_layout(h.ctx.get());
    };
    const int x = 80, y = h.ctx->style.size(kui::Size_Id::Height) / 2;
    const auto rename = [&](std::string_view text) {
        h.frame(body, 1.0);  // apart from earlier clicks
        h.click(x, y, body);
        h.click(x, y, body);
        h.frame(body);
        h.key(kui::Key::A, {kui::Key::Left_Ctrl}, body);
        if (text.empty())
            h.key(kui::Key::Backspace, {}, body);
        else
            h.type(text, body);
        h.key(kui::Key::Return, {}, body);
        h.frame(body);
    };
    rename("Voices");
    EXPECT_EQ(graph::get_parameter_label(&o->node, P_COUNT), "Voices");
    rename("");
    EXPECT_EQ(o->node.parameter_label_overrides.count(P_COUNT), 0u);
    EXPECT_EQ(graph::get_parameter_label(&o->node, P_COUNT), "Count");
}

// A row drawn by `body`: the texts of the topmost layer (the open menu's
// items), and the menu opened by a right click on the label.
struct Row_Menu {
    kui_test::Text_Harness& h;
    const std::function<void()>& body;
    std::vector<std::string> items() const {
        int32_t top = 0;
        for (const kui::Lookup_Item& i : h.ctx->lookup.items) top = std::max(top, i.zindex);
        std::vector<std::string> out;
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && top > 0 && i.zindex == top) out.push_back(i.str);
        return out;
    }
    void open() const {
        const int y = h.ctx->style.size(kui::Size_Id::Height) / 2;
        h.move(80, y);
        h.frame(body);
        h.frame(body);
        h.press(80, y, kui::Mouse_Button::Right);
        h.frame(body);
        h.release(80, y, kui::Mouse_Button::Right);
        for (int i = 0; i < 3; i++) h.frame(body);
    }
};

TEST(ParameterRow, ARightClickOnTheLabelOpensTheMenuThatPastesOnlyACopiedParameter) {
    kui_test::Text_Harness h;
    World w{STAND_IN_KINDS};
    auto* o = w.add<Node_Test_Oscillator>();
    kgp::Parameters_Context params;
    params.graph = w.root;
    i64 shown = P_FREQUENCY;
    const std::function<void()> body = [&] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
        kgp::param_row(h.ctx.get(), &params, &o->node, shown, {}, 0);
        kui::pop_layout(h.ctx.get());
    };
    h.ctx->lookup.active = true;
    const Row_Menu menu{h, body};
    const auto items = [&] { return menu.items(); };
    const auto open_menu = [&] { menu.open(); };
    open_menu();
    EXPECT_EQ(items(), (std::vector<std::string>{"Rename", "Copy", "Set Bounds"}));
    // "Copy", then the menu of another row offers "Paste"; a string has no bounds.
    kui::Rect copy{};
    for (const kui::Lookup_Item& i : h.ctx->lookup.items)
        if (i.str == "Copy") copy = i.rect;
    h.click(copy.x + 2, copy.y + copy.h / 2, body);
    EXPECT_EQ(kui::clipboard_payload_kind(h.ctx.get()), kui::clipboard_parameter);
    shown = P_NAME;
    h.frame(body, 1.0);
    open_menu();
    EXPECT_EQ(items(), (std::vector<std::string>{"Rename", "Copy", "Paste"}));
}

// Inside a subgraph the menu offers "Add To Parent", which exposes the
// parameter on the subgraph node and takes its own override away; the row
// then shows the "parent" icon in place of the cycler and the menu offers
// "Remove From Parent". At the top (an empty path) neither is offered.
TEST(ParameterRow, TheMenuExposesToTheParentSubgraphAndRemovesAgain) {
    kui_test::Text_Harness h;
    kui::init_icons(h.ctx.get());
    kui_renderer::Image atlas = kui::bake_icons(h.ctx.get());
    World w{STAND_IN_KINDS};
    Node_Subgraph* parent = w.add<Node_Subgraph>();
    auto* o = new_node<Node_Test_Oscillator>(&w.registry);
    add_node_without_selecting(parent->sub.graph, &o->node);
    set_override(&o->node, P_FREQUENCY, O::Automation);
    kgp::Parameters_Context params;
    params.graph = parent->sub.graph;
    std::vector<Node*> path;
    const std::function<void()> body = [&] {
        params.subgraph_path = path;
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
        kgp::param_row(h.ctx.get(), &params, &o->node, P_FREQUENCY, {}, 0);
        kui::pop_layout(h.ctx.get());
    };
    h.ctx->lookup.active = true;
    const Row_Menu menu{h, body};
    const auto items = [&] { return menu.items(); };
    const auto open_menu = [&] { menu.open(); };
    const auto choose = [&](std::string_view item) {
        kui::Rect r{-1, -1, 0, 0};
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.str == item) r = i.rect;
        ASSERT_GE(r.x, 0) << item;
        h.click(r.x + 2, r.y + r.h / 2, body);
        h.frame(body, 1.0);
    };
    const auto icon_drawn = [&](std::string_view icon) {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Icon && i.str == icon) return true;
        return false;
    };
    open_menu();
    EXPECT_EQ(items(), (std::vector<std::string>{"Rename", "Copy", "Set Bounds"}));
    h.click(790, 590, body);  // a press outside closes the menu
    h.frame(body, 1.0);
    path = {&parent->node};
    open_menu();
    EXPECT_EQ(items(), (std::vector<std::string>{"Rename", "Copy", "Set Bounds", "Add To Parent"}));
    choose("Add To Parent");
    ASSERT_EQ(parent->sub.exposed.size(), 1u);
    EXPECT_EQ(parent->sub.exposed[0].node, &o->node);
    EXPECT_EQ(parent->sub.exposed[0].id, P_FREQUENCY);
    EXPECT_NE(parent->sub.exposed[0].index, 0);
    EXPECT_EQ(graph::get_parameter_override(&o->node, P_FREQUENCY), O::None);
    EXPECT_TRUE(icon_drawn("parent"));
    EXPECT_FALSE(icon_drawn("circle"));
    open_menu();
    EXPECT_EQ(items(), (std::vector<std::string>{"Rename", "Copy", "Set Bounds", "Remove From Parent"}));
    choose("Remove From Parent");
    EXPECT_TRUE(parent->sub.exposed.empty());
    EXPECT_TRUE(icon_drawn("circle"));
    kui_renderer::destroy_image(&atlas);
}

// "Show Origin" on an exposed parameter of a subgraph node enters the subgraph
// that holds the inner node, makes that node active and the topmost one, and
// asks the node's list to bring the inner parameter into view.
uint64_t entered_subgraph = 0;
void record_entered(uint64_t id) { entered_subgraph = id; }

TEST(ParameterRow, ShowOriginEntersTheHoldingSubgraphAndActivatesTheInnerNode) {
    kui_test::Text_Harness h;
    World w{STAND_IN_KINDS};
    Node_Subgraph* outer = w.add<Node_Subgraph>();
    auto* inner_sub = new_node<Node_Subgraph>(&w.registry);
    add_node_without_selecting(outer->sub.graph, &inner_sub->node);
    auto* o = new_node<Node_Test_Oscillator>(&w.registry);
    add_node_without_selecting(inner_sub->sub.graph, &o->node);
    auto* other = new_node<Node_Test_Oscillator>(&w.registry);
    add_node_without_selecting(inner_sub->sub.graph, &other->node);
    inner_sub->sub.graph->top_z_index = 7;
    o->node.z_index = 3;
    // Exposed twice: the inner subgraph exposes the frequency, the outer one
    // exposes that exposure.
    const i64 inner_id = graph::add_raw_exposed_parameter(&inner_sub->node, &o->node, P_FREQUENCY);
    ASSERT_GE(inner_id, graph::EXPOSED_PARAMETER_BASE);
    const i64 outer_id = graph::add_raw_exposed_parameter(&outer->node, &inner_sub->node, inner_id);
    ASSERT_GE(outer_id, graph::EXPOSED_PARAMETER_BASE);

    kgp::Show_Parameter_Request request;
    kgp::Parameters_Context params;
    params.graph = w.root;
    params.show_request = &request;
    params.enter_subgraph = &record_entered;
    entered_subgraph = 0;
    const std::function<void()> body = [&] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
        kgp::param_row(h.ctx.get(), &params, &outer->node, outer_id, {}, 0);
        kui::pop_layout(h.ctx.get());
    };
    h.ctx->lookup.active = true;
    const Row_Menu menu{h, body};
    menu.open();
    kui::Rect r{-1, -1, 0, 0};
    for (const kui::Lookup_Item& i : h.ctx->lookup.items)
        if (i.str == "Show Origin") r = i.rect;
    ASSERT_GE(r.x, 0);
    h.click(r.x + 2, r.y + r.h / 2, body);

    EXPECT_EQ(entered_subgraph, inner_sub->node.id);
    EXPECT_EQ(inner_sub->sub.graph->active_node_id, o->node.id);
    EXPECT_EQ(o->node.z_index, 8);
    EXPECT_EQ(inner_sub->sub.graph->top_z_index, 8);
    EXPECT_EQ(outer->sub.graph->active_node_id, 0u);
    EXPECT_TRUE(request.scroll_to_parameter);
    EXPECT_EQ(request.parameter_id, P_FREQUENCY);
    EXPECT_GT(request.time, -1e9);
    EXPECT_LE(request.time, h.ctx->current_time);
}

}  // namespace
