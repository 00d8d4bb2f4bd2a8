// The value widgets of a parameter row on the test world's oscillator kind, which has
// a parameter of nearly every value type: which widget each type gets, typed
// edits clamped by the clamp mode, auto-keying, the toggles and the image
// size presets.
#include <gtest/gtest.h>

#include <functional>

#include "graph/automation.h"
#include "graph/parameter.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/tests/text_fixture.h"
#include "graph/test_kinds/kinds_world.h"

namespace {

using namespace test_world;
using kui::Key;
using kui_graph_parameters::Parameters_Context;

struct Row : kui_test::Text_Harness {
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* o = w.add<Node_Test_Oscillator>();
    Parameters_Context params;
    i64 shown = P_FREQUENCY;
    kui::Interaction last = 0;
    std::function<void()> body = [this] {
        kui::push_layout(ctx.get(), {0, 0, 800, 600}, {0, 0});
        kui_graph_parameters::param_row(ctx.get(), &params, &o->node, shown, {}, 0);
        kui::pop_layout(ctx.get());
    };
    Row() { params.graph = w.root; }

    // The first widget cell of the row: right of the 22-unit cycler, the
    // 184-unit label and the 4-unit component label cell.
    int widget_x() const { return 206 + 2 * ctx->style.size(kui::Size_Id::Spacing_X) + 4 + 20; }
    int row_y() const { return ctx->style.size(kui::Size_Id::Height) / 2; }

    // The id of a widget inside the row of the shown parameter: labels
    // chained on the row's id, or an address hashed there.
    kui::Id row_id(std::vector<std::string> path, const void* pointer = nullptr) {
        kui::Id id = 0;
        frame([&] {
            kui::Context* c = ctx.get();
            kui::push_id_raw(c, kui::get_id_int(c, i64(uintptr_t(&o->node) + u64(shown))));
            for (size_t i = 0; i + 1 < path.size(); i++) kui::push_id_label(c, path[i]);
            id = pointer ? kui::get_id_ptr(c, pointer) : kui::get_id(c, path.back());
            for (size_t i = 0; i + 1 < path.size(); i++) kui::pop_id(c);
            kui::pop_id(c);
        });
        return id;
    }
    kui::Id hovered_at(int x, int y) {
        move(x, y);
        frame(body);
        frame(body);
        return ctx->hover_id;
    }
    // A click on the slider starts typing; the text is applied with Return.
    void type_into_widget(std::string_view text) {
        click(widget_x(), row_y(), body);
        frame(body);
        key(Key::A, {Key::Left_Ctrl}, body);
        type(text, body);
        key(Key::Return, {}, body);
        frame(body);
    }
};

TEST(ParameterWidgets, EachValueTypeGetsItsWidget) {
    struct Case {
        i64 parameter;
        const char* widget;  // id label under the row; "" for the text box on the string
    };
    const Case cases[] = {
        {P_FREQUENCY, "#value"},   // f64: slider
        {P_COUNT, "#value"},       // Integer: slider
        {P_INS1, "#x"},            // [3]f64: one slider per component
        {P_CELLS, "#x"},           // [3]Integer
        {P_QUAD, "#x"},            // [4]Integer
        {P_DIMS, "#w"},            // image dimensions: width first
        {P_ENABLED, "##checkbox"}, // bool
        {P_TOGGLES, "X"},          // [3]bool: X/Y/Z toggles
        {P_MODE, "#value"},        // enumeration: dropdown
        {P_NAME, ""},              // string: text box
    };
    for (const Case& c : cases) {
        Row r;
        r.shown = c.parameter;
        std::vector<std::string> path{c.widget};
        // The dropdown's button is named by the value it shows.
        if (c.parameter == P_MODE) path.push_back(graph::get_parameter_enum_strings(&r.o->node, P_MODE)[1]);
        const kui::Id expected = *c.widget ? r.row_id(path) : r.row_id({""}, &r.o->name);
        // The checkbox and the toggles sit in the cell after the first label cell.
        const int x = c.parameter == P_ENABLED || c.parameter == P_TOGGLES ? r.widget_x() - 16 : r.widget_x();
        EXPECT_EQ(r.hovered_at(x, r.row_y()), expected) << r.w.osc_params[size_t(c.parameter)].key;
    }
}

TEST(ParameterWidgets, TypedValuesAreClampedByTheClampMode) {
    // "frequency" has the bounds [0.1, 20].
    struct Case {
        graph::Parameter_Bounds_Clamp mode;
        const char* typed;
        double value;
    };
    using C = graph::Parameter_Bounds_Clamp;
    const Case cases[] = {
        {C::Clamp_Both, "50", 20},  {C::Clamp_Both, "-5", 0.1}, {C::Soft, "50", 50},     {C::Soft, "-5", -5},
        {C::Clamp_Max, "50", 20},   {C::Clamp_Max, "-5", -5},   {C::Clamp_Min, "50", 50}, {C::Clamp_Min, "-5", 0.1},
        {C::Clamp_Both, "7", 7},
    };
    for (const Case& c : cases) {
        Row r;
        r.w.osc_params[P_FREQUENCY].bounds_clamp = c.mode;
        r.type_into_widget(c.typed);
        EXPECT_DOUBLE_EQ(r.o->frequency, c.value) << "mode " << int(c.mode) << " typed " << c.typed;
    }
}

TEST(ParameterWidgets, ClampFlagsOfTheModes) {
    namespace F = kui::Widget_Flag;
    EXPECT_EQ(kui_graph_parameters::clamp_mode_flags(0), F::No_Upper_Bound | F::No_Lower_Bound);
    EXPECT_EQ(kui_graph_parameters::clamp_mode_flags(1), 0u);
    EXPECT_EQ(kui_graph_parameters::clamp_mode_flags(2), F::No_Lower_Bound);
    EXPECT_EQ(kui_graph_parameters::clamp_mode_flags(3), F::No_Upper_Bound);
    EXPECT_EQ(kui_graph_parameters::clamp_mode_flags(4), 0u);
}

TEST(ParameterWidgets, AnEditOfAnAutomatedParameterWritesAKeyWhileAutoKeyIsOn) {
    struct Case {
        bool automated, autokey;
        size_t keys;
    };
    for (const Case& c : {Case{true, true, 1}, Case{true, false, 0}, Case{false, true, 0}}) {
        Row r;
        r.w.osc_params[P_FREQUENCY].bounds_clamp = graph::Parameter_Bounds_Clamp::Clamp_Both;
        if (c.automated) {
            ASSERT_TRUE(graph::add_parameter_automation(&r.o->node, P_FREQUENCY));
        }
        r.params.autokey = c.autokey;
        r.params.current_time = 1.5;
        r.type_into_widget("5");
        EXPECT_DOUBLE_EQ(r.o->frequency, 5);
        const auto it = r.o->node.parameter_automation.find(P_FREQUENCY);
        const size_t keys = it == r.o->node.parameter_automation.end() ? 0 : it->second.lanes[0].keys.size();
        EXPECT_EQ(keys, c.keys) << c.automated << c.autokey;
        if (keys == 1) {
            EXPECT_DOUBLE_EQ(it->second.lanes[0].keys[0]->position, 1.5);
            EXPECT_DOUBLE_EQ(it->second.lanes[0].keys[0]->value,
                             graph::normalize_parameter_value(&r.o->node, P_FREQUENCY, 5));
        }
    }
}

TEST(ParameterWidgets, TheCheckboxAndTheToggleButtonsFlipTheirValueButOnlyTheCheckboxKeys) {
    Row r;
    ASSERT_TRUE(graph::add_parameter_automation(&r.o->node, P_ENABLED));
    ASSERT_TRUE(graph::add_parameter_automation(&r.o->node, P_TOGGLES));
    r.params.autokey = true;
    r.shown = P_ENABLED;
    r.click(r.widget_x() - 16, r.row_y(), r.body);
    EXPECT_FALSE(r.o->enabled);
    EXPECT_EQ(r.o->node.parameter_automation[P_ENABLED].lanes[0].keys.size(), 1u);

    r.shown = P_TOGGLES;
    // The second of three equal buttons in a 90-unit cell.
    r.click(r.widget_x() - 16 + 45, r.row_y(), r.body);
    EXPECT_TRUE(r.o->toggles[0]);
    EXPECT_TRUE(r.o->toggles[1]);
    EXPECT_TRUE(r.o->toggles[2]);
    EXPECT_EQ(r.o->node.parameter_automation[P_TOGGLES].lanes[1].keys.size(), 0u);
}

TEST(ParameterWidgets, SegmentedEnumerationButtonsSelectTheirValue) {
    Row r;
    r.w.osc_params[P_MODE].flags |= graph::PARAMETER_FLAG_1;
    r.shown = P_MODE;
    // Four equal buttons over the span of two widget slots: the last one.
    const int span = 126 + 4 + 126 + 2 * r.ctx->style.size(kui::Size_Id::Spacing_X);
    r.click(r.widget_x() - 20 + span - 10, r.row_y(), r.body);
    EXPECT_EQ(r.o->mode, Mode::Fourth_Mode);
    r.click(r.widget_x() - 20 + 10, r.row_y(), r.body);
    EXPECT_EQ(r.o->mode, Mode::First_Mode);
}

TEST(ParameterWidgets, TheIntegerStepperStopsAtTheHeldBound) {
    struct Case {
        graph::Parameter_Bounds_Clamp mode;
        double start, after_minus;
    };
    using C = graph::Parameter_Bounds_Clamp;
    // "count" has the bounds [1, 16].
    for (const Case& c : {Case{C::Clamp_Both, 1, 1}, Case{C::Soft, 1, 0}, Case{C::Clamp_Both, 4.4, 3}}) {
        Row r;
        r.w.osc_params[P_COUNT].bounds_clamp = c.mode;
        r.w.osc_params[P_COUNT].flags |= graph::PARAMETER_FLAG_2;
        r.shown = P_COUNT;
        r.o->count = Integer(c.start);
        // The minus button is the 23-unit column before the last one of the span.
        const int span = 126 + 4 + 126 + 2 * r.ctx->style.size(kui::Size_Id::Spacing_X);
        const int span_end = r.widget_x() - 20 + span;
        r.click(span_end - 23 - 1 - 11, r.row_y(), r.body);
        EXPECT_DOUBLE_EQ(double(r.o->count), c.after_minus) << int(c.mode) << " from " << c.start;
    }
}

TEST(ParameterWidgets, ImageSizePresetNames) {
    using kui_graph_parameters::Dimension_Preset;
    const std::vector<Dimension_Preset> presets{{"1080p", 1920, 1080}, {"Square", 1000, 1000}, {"Full HD", 1920, 1080}};
    struct Case {
        const std::vector<Dimension_Preset>* list;
        double w, h;
        std::string_view name;
        bool matched;
    };
    const std::vector<Dimension_Preset> none;
    const Case cases[] = {
        {&presets, 1920, 1080, "Full HD", true},   // the last preset of the size
        {&presets, 1919.5, 1080.4, "Full HD", true},  // rounded, halves away from zero
        {&presets, 1000, 999, "Custom", false},
        {&none, 1920, 1080, "Custom", false},
        {nullptr, 1920, 1080, "Custom", false},
    };
    for (const Case& c : cases) {
        bool matched = true;
        EXPECT_EQ(kui_graph_parameters::dimension_preset_name(c.list, c.w, c.h, &matched), c.name) << c.w << "x" << c.h;
        EXPECT_EQ(matched, c.matched);
    }
}

TEST(ParameterWidgets, AModulatorDrivenParameterIsShownButNotEdited) {
    struct Case {
        bool driver_on;
        double frequency;
    };
    for (const Case& c : {Case{true, 2}, Case{false, 5}}) {
        Row r;
        r.w.osc_params[P_FREQUENCY].bounds_clamp = graph::Parameter_Bounds_Clamp::Clamp_Both;
        graph::expose_parameter_by_key(&r.o->node, "frequency");
        auto* driver = r.w.add<Node_Test_Oscillator>();
        graph::link_pin(driver->node.outputs[0], r.o->node.parameter_pins[P_FREQUENCY]);
        driver->node.disabled = !c.driver_on;
        r.type_into_widget("5");
        EXPECT_DOUBLE_EQ(r.o->frequency, c.frequency) << c.driver_on;
    }
}

}  // namespace
