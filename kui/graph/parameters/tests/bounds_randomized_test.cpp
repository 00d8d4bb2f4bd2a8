// The bounds window's warnings and write-back, the normalised positions of
// randomization ranges, whole-range randomization and the Randomized tab,
// on the test world's oscillator kind.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

#include "base/context_random.h"
#include "curve/curve.h"
#include "graph/automation.h"
#include "graph/parameter.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/layout.h"
#include "kui/windows.h"
#include "kui/tests/text_fixture.h"
#include "graph/test_kinds/kinds_world.h"

namespace {

using namespace test_world;
namespace kgp = kui_graph_parameters;

struct Osc_World {
    World w{STAND_IN_KINDS};
    Node_Test_Oscillator* o = w.add<Node_Test_Oscillator>();
    Node* n = &o->node;
};

TEST(Bounds, MessageTellsWhatResettingWouldMove) {
    struct Case {
        f64 value;
        f64 key_value;  // a timeline key's value; NaN for no automation
        std::string_view message;
    };
    const Case cases[] = {
        {2, NAN, ""},
        {25, NAN, "The Current parameter value is out of bounds; resetting the bounds will change this value."},
        {2, 25, "Timeline keys are out of bounds; resetting the bounds will change these values."},
        {25, 25,
         "The Current parameter value and timeline keys are out of bounds; resetting the bounds will change these "
         "values."},
    };
    for (const Case& c : cases) {
        Osc_World t;
        graph::set_parameter_bounds(t.n, P_FREQUENCY, std::array<f64, 2>{0.1, 40}, false);
        t.o->frequency = c.value;
        if (!std::isnan(c.key_value)) {
            ASSERT_TRUE(graph::add_parameter_automation(t.n, P_FREQUENCY));
            t.o->frequency = c.key_value;
            graph::add_automation_keys_at_time(t.n, P_FREQUENCY, 1.0);
            t.o->frequency = c.value;
        }
        EXPECT_EQ(kgp::bounds_out_of_range_message(t.n, P_FREQUENCY), c.message) << c.value << " " << c.key_value;
    }
    // A vector is compared by component: one outside is enough.
    Osc_World t;
    t.o->ins[1] = {1, 11, 3};
    EXPECT_FALSE(kgp::bounds_out_of_range_message(t.n, P_INS1).empty());
}

TEST(Bounds, AnOverrideLastsWhileTheBoundsDifferFromTheRange) {
    Osc_World t;
    // Clamp mode 0: a minimum below the range is stored.
    kgp::write_parameter_bounds(t.n, P_SIGNED, {-20, 30});
    EXPECT_TRUE(kgp::has_bounds_override(t.n, P_SIGNED));
    EXPECT_EQ(graph::get_parameter_bounds(t.n, P_SIGNED), (std::array<f64, 2>{-20, 30}));
    t.o->signed_value = -15;
    EXPECT_FALSE(kgp::bounds_out_of_range_message(t.n, P_SIGNED).empty());
    // Back to the range by hand: the override goes and the value is pulled in.
    kgp::write_parameter_bounds(t.n, P_SIGNED, {-10, 30});
    EXPECT_FALSE(kgp::has_bounds_override(t.n, P_SIGNED));
    EXPECT_GE(t.o->signed_value, -10);
    EXPECT_TRUE(kgp::bounds_out_of_range_message(t.n, P_SIGNED).empty());
    // Without an override, bounds equal to the range store nothing.
    kgp::write_parameter_bounds(t.n, P_SQUARED, {0, 10});
    EXPECT_FALSE(kgp::has_bounds_override(t.n, P_SQUARED));
}

// The window of a row shows its fields and defaults once it is opened, and
// only that row's window opens.
TEST(Bounds, TheWindowOfARowShowsItsBoundsAndDefaults) {
    Osc_World t;
    kui_test::Text_Harness h;
    h.ctx->lookup.active = true;
    kgp::Parameters_Context params;
    params.graph = t.w.root;
    bool open = false;
    const std::function<void()> body = [&] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, 900, 600}, {0, 0});
        for (i64 id : {P_SQUARED, P_SIGNED}) {
            kui::push_id_raw(h.ctx.get(), kui::get_id_int(h.ctx.get(), id));
            if (open && id == P_SQUARED) kgp::open_row_window(h.ctx.get(), "Set Parameter Bounds");
            kgp::parameter_bounds_row(h.ctx.get(), "Set Parameter Bounds", t.n, id);
            kui::pop_id(h.ctx.get());
        }
        kui::pop_layout(h.ctx.get());
    };
    const auto shown = [&](std::string_view s) {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.str == s) return true;
        return false;
    };
    h.frame(body);
    EXPECT_FALSE(shown("Reset Bounds"));
    open = true;
    h.frame(body);
    open = false;
    for (int i = 0; i < 3; i++) h.frame(body);
    EXPECT_TRUE(shown("Min:"));
    EXPECT_TRUE(shown("Default: 10.000000"));
    EXPECT_TRUE(shown("Reset Bounds"));
    EXPECT_FALSE(shown("Default: -10.000000"));  // the other row's window stays shut
}

// Each default shows whole: its text ends inside the window's body (the
// last column, where a longer text is cut).
TEST(Bounds, TheDefaultsEndInsideTheWindow) {
    struct Case {
        i64 id;
        const char* lower;
        const char* upper;
    };
    for (const Case& c : {Case{P_SQUARED, "Default: 0.000000", "Default: 10.000000"},
                          Case{P_SIGNED, "Default: -10.000000", "Default: 30.000000"}}) {
        Osc_World t;
        kui_test::Text_Harness h;
        h.ctx->lookup.active = true;
        bool open = true;
        const std::function<void()> body = [&] {
            h.ctx->lookup.items.clear();
            kui::push_layout(h.ctx.get(), {0, 0, 900, 600}, {0, 0});
            if (open) kgp::open_row_window(h.ctx.get(), "Set Parameter Bounds");
            kgp::parameter_bounds_row(h.ctx.get(), "Set Parameter Bounds", t.n, c.id);
            kui::pop_layout(h.ctx.get());
        };
        h.frame(body);
        open = false;
        for (int i = 0; i < 3; i++) h.frame(body);
        const auto rect_of = [&](std::string_view s) {
            for (const kui::Lookup_Item& i : h.ctx->lookup.items)
                if (i.str == s) return i.rect;
            return kui::Rect{-1, -1, 0, 0};
        };
        const kui::Window* w = kui::get_window_by_id(h.ctx.get(), kui::get_id(h.ctx.get(), "Set Parameter Bounds"),
                                                     kui::Widget_Flag::No_Create);
        ASSERT_TRUE(w && w->open) << c.lower;
        // "Min:" starts a padding inside the body's left edge; the body is
        // inset as much on the right, where the defaults' column ends.
        const kui::Rect min = rect_of("Min:");
        ASSERT_GE(min.x, 0);
        const int inset = min.x - h.ctx->style.size(kui::Size_Id::Padding_X) - w->rect.x;
        for (const char* d : {c.lower, c.upper}) {
            const kui::Rect r = rect_of(d);
            ASSERT_GE(r.x, 0) << d;
            EXPECT_LE(r.x + r.w, w->rect.x + w->rect.w - inset) << d << " is cut at the window's body";
        }
    }
}

// Opened by a click near an edge of the window (a row at the bottom of the
// parameters panel), the window moves in so that all of it shows once the
// press is let go.
TEST(Bounds, TheWindowOpenedNearAnEdgeStaysOnScreen) {
    struct Case {
        int x, y;
    };
    for (const Case& c : {Case{400, 590}, Case{790, 300}, Case{795, 595}}) {
        Osc_World t;
        kui_test::Text_Harness h;
        bool open = false;
        const std::function<void()> body = [&] {
            kui::push_layout(h.ctx.get(), {0, 0, 800, 600}, {0, 0});
            if (open) kgp::open_row_window(h.ctx.get(), "Set Parameter Bounds");
            open = false;
            kgp::parameter_bounds_row(h.ctx.get(), "Set Parameter Bounds", t.n, P_SIGNED);
            kui::pop_layout(h.ctx.get());
        };
        h.move(c.x, c.y);
        h.frame(body);
        h.press(c.x, c.y);
        open = true;
        h.frame(body);
        h.release(c.x, c.y);
        for (int i = 0; i < 4; i++) h.frame(body);
        const kui::Window* w = kui::get_window_by_id(h.ctx.get(), kui::get_id(h.ctx.get(), "Set Parameter Bounds"),
                                                     kui::Widget_Flag::No_Create);
        ASSERT_TRUE(w && w->open) << c.x << "," << c.y;
        EXPECT_GT(w->rect.h, 0);
        EXPECT_GE(w->rect.x, 0) << c.x << "," << c.y;
        EXPECT_GE(w->rect.y, 0) << c.x << "," << c.y;
        EXPECT_LE(w->rect.x + w->rect.w, 800) << c.x << "," << c.y;
        EXPECT_LE(w->rect.y + w->rect.h, 600) << c.x << "," << c.y;
    }
}

TEST(Randomization, PositionsAlongBoundsThatCrossZero) {
    struct Case {
        f64 t, x;
    };
    const Case cases[] = {{0.5, 0}, {0.75, 0.25}, {0, -1}, {1, 1}, {0.25, -0.25}};
    for (const Case& c : cases) {
        EXPECT_NEAR(kgp::randomization_position_to_value(c.t, {-1, 1}, 2), c.x, 1e-12) << c.t;
        EXPECT_NEAR(kgp::randomization_value_to_position(c.x, {-1, 1}, 2), c.t, 1e-12) << c.x;
    }
    EXPECT_NEAR(kgp::randomization_position_to_value(0.5, {0, 10}, 2), 2.5, 1e-12);
}

TEST(Randomization, WholeRangeDrawsKeepARangesMinimumBelowItsMaximum) {
    Osc_World t;
    std::set<f64> firsts;
    for (int i = 0; i < 200; i++) {
        kgp::randomize_parameter(t.n, P_RANGE);
        EXPECT_LE(t.o->range[0], t.o->range[1]);
        firsts.insert(t.o->range[0]);
        kgp::randomize_parameter(t.n, P_FREQUENCY);
        EXPECT_GE(t.o->frequency, 0.1);
        EXPECT_LE(t.o->frequency, 20);
    }
    EXPECT_GT(firsts.size(), 100u);  // real draws, not one value
}

// Each bool of a vector of bools takes its own draw.
TEST(Randomization, WholeRangeDrawsReRollEveryBoolOfAVector) {
    Osc_World t;
    std::set<int> seen[3];
    for (int i = 0; i < 64; i++) {
        kgp::randomize_parameter(t.n, P_TOGGLES);
        for (int c = 0; c < 3; c++) seen[c].insert(t.o->toggles[c]);
    }
    for (int c = 0; c < 3; c++) EXPECT_EQ(seen[c].size(), 2u) << c;
}

struct Randomized_Tab : Osc_World {
    kui_test::Text_Harness h;
    kgp::Parameters_Context params;
    Randomized_Tab() {
        h.ctx->lookup.active = true;
        params.graph = w.root;
    }
    std::function<void()> body = [this] {
        h.ctx->lookup.items.clear();
        kui::push_layout(h.ctx.get(), {0, 0, 900, 600}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {kui::Unit(0)}, true);
        kgp::parameters_randomized(h.ctx.get(), &params);
        kui::pop_layout(h.ctx.get());
    };
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const kui::Lookup_Item& i : h.ctx->lookup.items) out.push_back(i.str);
        return out;
    }
    bool shown(std::string_view s) const {
        for (const kui::Lookup_Item& i : h.ctx->lookup.items)
            if (i.str == s) return true;
        return false;
    }
};

TEST(Randomized, AnEmptyGraphShowsWhatTheTabIsFor) {
    Randomized_Tab t;
    t.h.frame(t.body);
    t.h.frame(t.body);
    EXPECT_FALSE(t.shown("Randomize All"));
    bool message = false;
    for (const std::string& s : t.texts()) message |= s.rfind("This panel lists all the parameters", 0) == 0;
    EXPECT_TRUE(message);
}

TEST(Randomized, EachComponentHasItsLineAndTheRangesStayInPlace) {
    Randomized_Tab t;
    ASSERT_TRUE(graph::add_parameter_randomization(t.n, P_COLOR));
    ASSERT_TRUE(graph::add_parameter_randomization(t.n, P_MODE));
    t.n->parameter_randomization[P_COLOR][1] = {0.25, 0.5};
    t.h.frame(t.body);
    t.h.frame(t.body);
    const std::string mode = graph::get_parameter_enum_strings(t.n, P_MODE)[size_t(t.o->mode)];
    for (std::string_view s : {std::string_view("Randomize All"), std::string_view("R"), std::string_view("G"),
                               std::string_view("B"), std::string_view(mode)})
        EXPECT_TRUE(t.shown(s)) << s;
    // Drawing the ranges every frame keeps their positions.
    EXPECT_NEAR(t.n->parameter_randomization[P_COLOR][1][0], 0.25, 1e-12);
    EXPECT_NEAR(t.n->parameter_randomization[P_COLOR][1][1], 0.5, 1e-12);
    EXPECT_NEAR(t.n->parameter_randomization[P_COLOR][0][1], 1.0, 1e-12);
}

// The list ends with the spacing below its last row: the panel's content
// reaches that far and no further.
TEST(Randomized, TheListEndsOneSpacingBelowItsLastRow) {
    Randomized_Tab t;
    ASSERT_TRUE(graph::add_parameter_randomization(t.n, P_COLOR));
    t.h.frame(t.body);
    t.h.frame(t.body);
    const kui::Panel* panel = kui::get_panel_by_id(t.h.ctx.get(), kui::get_id(t.h.ctx.get(), "#parameters"));
    ASSERT_NE(panel, nullptr);
    int32_t bottom = 0;
    for (const kui::Lookup_Item& i : t.h.ctx->lookup.items)
        if (i.rect.y >= panel->rect.y && i.rect.h <= t.h.ctx->style.size(kui::Size_Id::Height))
            bottom = std::max(bottom, i.rect.y + i.rect.h);
    ASSERT_GT(bottom, panel->rect.y);
    EXPECT_EQ(panel->content_size[1], bottom - panel->rect.y + t.h.ctx->style.size(kui::Size_Id::Spacing_Y));
}

TEST(Randomized, ResetRestoresOnlyItsComponent) {
    Osc_World t;
    ASSERT_TRUE(graph::add_parameter_randomization(t.n, P_INS1));
    t.o->ins[1] = {4, 5, 6};
    EXPECT_FALSE(kgp::randomization_component_is_default(t.n, P_INS1, 1));
    t.o->ins[1][1] = 2;
    EXPECT_TRUE(kgp::randomization_component_is_default(t.n, P_INS1, 1));
    EXPECT_FALSE(kgp::randomization_component_is_default(t.n, P_INS1, 0));
}

}  // namespace
