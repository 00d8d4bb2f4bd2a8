// Converters, bounds, typed numbers, sliders, dragged numbers and range
// sliders, driven through the input record frame by frame.
#include <gtest/gtest.h>

#include <cmath>

#include "kui/number_field.h"
#include "kui/widgets.h"
#include "kui/windows.h"
#include "text_fixture.h"

namespace {

using kui::Key;
namespace conv = kui_string_conversion;
namespace F = kui::Widget_Flag;
namespace IB = kui::Interaction_Bit;

TEST(Converters, FormatTable) {
    struct Case {
        conv::Converter c;
        double v;
        const char* text;
    } cases[] = {
        {conv::make_float_converter(), 1.5, "1.500"},
        {conv::make_whole_number_converter(), 2.4, "2"},
        {conv::runtime_format_converter("%.1f", "%"), 12.5, "12.5 %"},
        {conv::runtime_format_converter("%.2f", "px"), 3, "3.00 px"},
        {conv::runtime_format_converter("%.0f", ""), 254.6, "255"},
        // "%v": the shortest text that reads back to the same value.
        {conv::runtime_format_converter("%v", ""), 0.123456789, "0.123456789"},
        {conv::runtime_format_converter("%v", ""), 1, "1"},
        {conv::runtime_format_converter("%v", ""), -0.4, "-0.4"},
        {conv::runtime_format_converter("%v", "%"), 12.5, "12.5 %"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.c.format(&c.c, c.v), c.text);
    EXPECT_EQ(kui::converter_or_default({}).format, conv::make_float_converter().format);
}

// A number past the largest double is no number (the field keeps its value);
// one below the smallest is 0.
TEST(Converters, ParseTable) {
    struct Case {
        const char* text;
        bool ok;
        double v;
    } cases[] = {
        {"12.5 px", true, 12.5}, {"50 %", true, 50},  {"3 per second", true, 3},
        {"2*(1+2)", true, 6},    {"2*3 px", true, 6}, {"10 per frame", true, 10},
        {"1 of 3", true, 1},     {"2*pi", true, 2},   {"abc", false, 0},
        {"", false, 0},          {"(", false, 0},     {"1e309", false, 0},
        {"-1e400 m", false, 0},  {"1e-400", true, 0},
    };
    for (const Case& c : cases) {
        const conv::Parse_Result r = conv::parse_number_text(c.text);
        EXPECT_EQ(r.ok, c.ok) << c.text;
        EXPECT_DOUBLE_EQ(r.value, c.v) << c.text;
    }
    const conv::Parse_Result pi = conv::parse_number_text("2*(pi)");
    EXPECT_TRUE(pi.ok);
    EXPECT_NEAR(pi.value, 2 * M_PI, 1e-9);
}

TEST(NumberBounds, FlagRules) {
    struct Case {
        double v, min, max;
        kui::Widget_Flags flags;
        double out;
    } cases[] = {
        {15, 0, 10, 0, 10},
        {15, 0, 10, F::No_Upper_Bound, 15},
        {-5, 0, 10, F::No_Lower_Bound, -5},
        {-5, 0, 10, 0, 0},
        // Other option bits above the no-lower-bound bit keep the minimum.
        {-5, 0, 10, F::No_Tab_Focus, 0},
        {-5, 0, 10, F::Number_Stepping | F::Commit_On_Change, 0},
        {-5, 0, 0, 0, -5},
        {NAN, 0, 10, 0, 10},
        {NAN, 0, 10, F::No_Upper_Bound, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kui::apply_number_bounds(c.v, c.min, c.max, c.flags), c.out) << c.v << " flags " << c.flags;
}

struct Numbers : kui_test::Text_Harness {
    double value = 0;
    std::array<double, 2> range{2, 4};
    double min = 0, max = 10;
    kui::Widget_Flags flags = 0;
    kui::Interaction last = 0;
    std::vector<std::array<int32_t, 2>> warps;
    std::function<kui::Interaction()> widget = [this] {
        return kui::number_field(ctx.get(), "field", &value, min, max, {}, flags);
    };
    std::function<void()> body = [this] {
        kui::push_layout(ctx.get(), {0, 0, 800, 600}, {0, 0});
        kui::layout_row(ctx.get(), {kui::Unit(-300)}, {kui::Unit(-24)}, true);
        last = widget();
        kui::pop_layout(ctx.get());
    };
    Numbers() {
        ctx->io.set_mouse_pos = [](void* u, std::array<int32_t, 2> p) {
            static_cast<Numbers*>(u)->warps.push_back(p);
            return true;
        };
    }
    void tap(int x, int y) { click(x, y, body); }
    void drag(int x0, int y0, int dx, std::initializer_list<Key> mods = {}) {
        for (Key m : mods) kui::input_key_down(ctx.get(), m);
        move(x0, y0);
        frame(body);
        frame(body);
        press(x0, y0);
        frame(body);
        move(x0 + dx, y0);
        frame(body);
        release(x0 + dx, y0);
        frame(body);
        for (Key m : mods) kui::input_key_up(ctx.get(), m);
        frame(body);
    }
    void enter_text(std::string_view t) {
        key(Key::A, {Key::Left_Ctrl}, body);
        if (t.empty())
            key(Key::Backspace, {}, body);
        else
            type(t, body);
        key(Key::Return, {}, body);
    }
};

TEST(NumberField, TypedExpressionsAndTheErrorOutline) {
    Numbers n;
    n.value = 1.5;
    n.tap(10, 10);
    n.frame(n.body);
    ASSERT_NE(n.edit().id, 0u);
    EXPECT_EQ(n.edit().text, "1.500");
    EXPECT_EQ(n.edit().selection, (std::array<int64_t, 2>{5, 0}));
    n.enter_text("2*3 px");
    EXPECT_EQ(n.value, 6);
    EXPECT_EQ(n.edit().id, 0u);

    // A text that does not read keeps the field typing with the error set.
    n.tap(10, 10);
    n.frame(n.body);
    n.enter_text("abc");
    EXPECT_EQ(n.value, 6);
    EXPECT_TRUE(n.edit().error);
    EXPECT_NE(n.edit().id, 0u);
    n.frame(n.body);
    EXPECT_EQ(n.edit().text, "abc");
    EXPECT_TRUE(n.edit().error);
    const double shown = n.edit().last_error_time;
    EXPECT_EQ(shown, n.now);
    // Correcting the text clears it; the empty text reads as 0.
    n.enter_text("");
    EXPECT_EQ(n.value, 0);
    EXPECT_FALSE(n.edit().error);
    EXPECT_EQ(n.edit().id, 0u);

    // Bounds apply to typed values.
    n.tap(10, 10);
    n.frame(n.body);
    n.enter_text("15");
    EXPECT_EQ(n.value, 10);
    n.flags = F::No_Upper_Bound;
    n.tap(10, 10);
    n.frame(n.body);
    n.enter_text("15");
    EXPECT_EQ(n.value, 15);
}

TEST(NumberField, EscapeAppliesTheTypedValueToo) {
    Numbers n;
    n.tap(10, 10);
    n.frame(n.body);
    n.type("7", n.body);
    n.key(Key::Escape, {}, n.body);
    EXPECT_EQ(n.value, 7);
}

// Every number widget that can be typed into keeps an unreadable text
// typing, with the error outline and the value as it was, frames later too.
TEST(NumberWidgets, AnUnreadableTextKeepsEachWidgetTyping) {
    struct Case {
        const char* name;
        std::function<kui::Interaction(Numbers&)> widget;
        bool ctrl;  // a drag field types on Ctrl+click
    } cases[] = {
        {"number field", [](Numbers& n) { return kui::number_field(n.ctx.get(), "f", &n.value, 0, 10, {}, 0); }, false},
        {"slider", [](Numbers& n) { return kui::slider(n.ctx.get(), "s", &n.value, 0, 10, 1, {}, 0); }, false},
        {"drag field",
         [](Numbers& n) {
             kui::drag_number_with_unit(n.ctx.get(), "d", &n.value, 0, 10, 0.1, {});
             return kui::Interaction(0);
         },
         true},
    };
    for (const Case& c : cases) {
        Numbers n;
        n.value = 1.5;
        n.widget = [&n, &c] { return c.widget(n); };
        if (c.ctrl) kui::input_key_down(n.ctx.get(), Key::Left_Ctrl);
        n.tap(10, 10);
        if (c.ctrl) kui::input_key_up(n.ctx.get(), Key::Left_Ctrl);
        n.frame(n.body);
        ASSERT_NE(n.edit().id, 0u) << c.name;
        const kui::Id typing = n.edit().id;
        n.enter_text("abc");
        for (int k = 0; k < 3; k++) n.frame(n.body);
        EXPECT_EQ(n.edit().id, typing) << c.name;
        EXPECT_EQ(n.ctx->active_id, typing) << c.name;
        EXPECT_EQ(n.edit().text, "abc") << c.name;
        EXPECT_TRUE(n.edit().error) << c.name;
        EXPECT_EQ(n.value, 1.5) << c.name;
        // The corrected text is taken.
        n.enter_text("4");
        EXPECT_EQ(n.value, 4) << c.name;
        EXPECT_EQ(n.edit().id, 0u) << c.name;
    }
}

TEST(Slider, CurveAndDragDistances) {
    EXPECT_DOUBLE_EQ(kui::slider_position(0.25, 0, 1, 2), 0.5);
    EXPECT_DOUBLE_EQ(kui::slider_value(0.5, 0, 1, 2), 0.25);
    EXPECT_DOUBLE_EQ(kui::slider_position(0, -1, 1, 1), 0.5);
    EXPECT_DOUBLE_EQ(kui::slider_position(-0.25, -1, 3, 2), 0.25 * (1 - 0.5));
    EXPECT_DOUBLE_EQ(kui::slider_value(0.125, -1, 3, 2), -0.25);
    EXPECT_DOUBLE_EQ(kui::slider_value(0.25 + 0.75 * 0.5, -1, 3, 2), 0.75);

    Numbers n;
    n.min = 0;
    n.max = 1;
    n.value = 0.25;
    n.widget = [&n] { return kui::slider(n.ctx.get(), "s", &n.value, n.min, n.max, 2, {}, 0); };
    n.drag(100, 10, 150);
    EXPECT_DOUBLE_EQ(n.value, 1);
    EXPECT_EQ(n.edit().id, 0u);  // a drag does not start typing
    EXPECT_FALSE(n.warps.empty());  // the pointer was put back while dragging

    n.value = 0.25;
    n.drag(100, 10, 150, {Key::Left_Shift});
    EXPECT_NEAR(kui::slider_position(n.value, 0, 1, 2), 0.55, 1e-12);

    // A press and release without motion types a value.
    n.tap(100, 10);
    n.frame(n.body);
    EXPECT_NE(n.edit().id, 0u);
}

TEST(DragNumber, SpeedAndTypedEdit) {
    Numbers n;
    n.min = n.max = 0;
    n.value = 5;
    n.widget = [&n] {
        kui::drag_number_with_unit(n.ctx.get(), "d", &n.value, n.min, n.max, 0.1, {});
        return kui::Interaction(0);
    };
    n.drag(100, 10, 10);
    EXPECT_NEAR(n.value, 6, 1e-12);
    ASSERT_FALSE(n.warps.empty());
    EXPECT_EQ(n.warps.back(), (std::array<int32_t, 2>{100, 10}));
    EXPECT_EQ(n.edit().id, 0u);

    n.warps.clear();
    n.ctx->io.use_mouse_compatibility_mode = true;
    n.drag(100, 10, 10);
    EXPECT_TRUE(n.warps.empty());
    n.ctx->io.use_mouse_compatibility_mode = false;

    // Ctrl+click types.
    kui::input_key_down(n.ctx.get(), Key::Left_Ctrl);
    n.tap(100, 10);
    kui::input_key_up(n.ctx.get(), Key::Left_Ctrl);
    n.frame(n.body);
    EXPECT_NE(n.edit().id, 0u);
}

TEST(RangeSlider, BarDragHandlesAndTypedHalves) {
    Numbers n;
    n.widget = [&n] { return kui::range_slider(n.ctx.get(), "r", &n.range, 0, 10, 1, {}, 0); };
    n.drag(150, 10, 300);
    EXPECT_NEAR(n.range[0], 8, 1e-9);
    EXPECT_NEAR(n.range[1], 10, 1e-9);

    // Ctrl-dragging the high handle from 4 to 5 moves the low end to 1.
    n.range = {2, 4};
    const int32_t inset = 4, w = 16;
    const int hx = int(std::round(0.4 * 300)) - inset + w / 2;
    n.drag(hx, 24 + 2, 30, {Key::Left_Ctrl});
    EXPECT_NEAR(n.range[1], 5, 1e-9);
    EXPECT_NEAR(n.range[0], 1, 1e-9);


    // A click on the left half types the low value; high stays at least low.
    n.range = {2, 4};
    n.tap(40, 10);
    n.frame(n.body);
    ASSERT_NE(n.edit().id, 0u);
    EXPECT_EQ(n.edit().text, "2.000");
    n.enter_text("9");
    n.frame(n.body);
    EXPECT_EQ(n.range[0], 9);
    EXPECT_EQ(n.range[1], 9);
}

}  // namespace

namespace {

// A wide range slider's "max " caption shows whole or not at all: where the
// low caption leaves no room for it, the high value stands alone.
TEST(RangeSlider, TheMaxCaptionIsWholeOrLeftOut) {
    struct Case {
        int width;
        bool max_shown;
    };
    for (const Case c : {Case{600, true}, Case{202, false}}) {
        Numbers n;
        n.range = {0, 50};
        n.widget = [&n] {
            return kui::range_slider(n.ctx.get(), "range", &n.range, 0, 50, 1,
                                     kui_string_conversion::runtime_format_converter("%f", "m"), 0);
        };
        bool max_seen = false, value_seen = false;
        n.body = [&] {
            n.ctx->lookup.active = true;
            kui::push_layout(n.ctx.get(), {0, 0, c.width, 600}, {0, 0});
            kui::layout_row(n.ctx.get(), {kui::Unit(0)}, {kui::Unit(-24)}, true);
            n.widget();
            kui::pop_layout(n.ctx.get());
            // What shows of each text (clipped texts are recorded as far as they show).
            for (const kui::Lookup_Item& it : n.ctx->lookup.items) {
                if (it.type != kui::Lookup_Item_Type::Text) continue;
                if (it.str == "max ") max_seen = true;
                if (it.str == "50.000000") value_seen = true;
            }
        };
        n.frame(n.body);
        EXPECT_EQ(max_seen, c.max_shown) << c.width;
        EXPECT_TRUE(value_seen) << c.width;
    }
}

// While one half of a wide range slider is typed in, the other shows its
// formatted value with its unit, and each caption follows its field's whole
// text: the working text, or the value and the unit.
TEST(RangeSlider, TypedHalvesPutTheirCaptionsAfterTheWholeText) {
    Numbers n;
    n.range = {2, 4};
    n.widget = [&n] {
        return kui::range_slider(n.ctx.get(), "range", &n.range, 0, 50, 1,
                                 kui_string_conversion::runtime_format_converter("%.1f", "m"), 0);
    };
    n.body = [&n] {
        n.ctx->lookup.active = true;
        kui::push_layout(n.ctx.get(), {0, 0, 600, 600}, {0, 0});
        kui::layout_row(n.ctx.get(), {kui::Unit(0)}, {kui::Unit(-24)}, true);
        n.widget();
        kui::pop_layout(n.ctx.get());
    };
    n.tap(40, 10);
    n.frame(n.body);
    ASSERT_NE(n.edit().id, 0u);
    ASSERT_EQ(n.edit().text, "2.0 m");
    n.frame(n.body);
    int32_t min_x = -1, max_x = -1, unit_end = -1;
    for (const kui::Lookup_Item& it : n.ctx->lookup.items) {
        if (it.type != kui::Lookup_Item_Type::Text) continue;
        if (it.str == " min") min_x = it.rect.x;
        if (it.str == " max") max_x = it.rect.x;
        if (it.str == "m" && it.rect.x > 300) unit_end = it.rect.x + it.rect.w;
    }
    EXPECT_GE(min_x, 0);
    ASSERT_GT(unit_end, 300) << "the high field shows its unit";
    EXPECT_GE(max_x, unit_end) << "the caption is drawn over the unit";
}

// A double click starts the edit with the whole text selected, as a single
// click does: what is typed then replaces it.
TEST(ScalingFactorStepper, TypingAfterADoubleClickReplacesTheValue) {
    for (const int clicks : {1, 2, 3}) {
        SCOPED_TRACE(testing::Message() << clicks << " clicks");
        Numbers n;
        n.value = 100;
        n.widget = [&n] { return kui::scaling_factor_stepper(n.ctx.get(), "#ui_scale", &n.value, 50, 250); };
        n.move(150, 10);
        n.frame(n.body);
        n.frame(n.body);
        for (int i = 0; i < clicks; i++) {
            n.press(150, 10);
            n.frame(n.body);
            n.release(150, 10);
            n.frame(n.body);
        }
        n.frame(n.body);
        ASSERT_NE(n.edit().id, 0u);
        EXPECT_EQ(n.edit().text, "100%");
        EXPECT_EQ(n.edit().selection, (std::array<int64_t, 2>{4, 0}));
        n.type("125", n.body);
        EXPECT_EQ(n.edit().text, "125");
        n.key(Key::Return, {}, n.body);
        EXPECT_EQ(n.value, 125);
    }
}

// The scale stepper's middle is a number field: a typed percentage is taken
// within the bounds, and the steps go on from it.
TEST(ScalingFactorStepper, TypedValueWithinTheBounds) {
    Numbers n;
    n.value = 100;
    kui::Interaction stepped = 0;
    n.widget = [&n, &stepped] {
        stepped = kui::scaling_factor_stepper(n.ctx.get(), "#ui_scale", &n.value, 50, 250);
        return stepped;
    };
    n.tap(150, 10);
    n.frame(n.body);
    ASSERT_NE(n.edit().id, 0u);
    EXPECT_EQ(n.edit().text, "100%");
    n.enter_text("130");
    EXPECT_EQ(n.value, 130);
    n.frame(n.body);
    EXPECT_EQ(n.edit().id, 0u);
    // Typed with its percent sign, and past the top.
    n.tap(150, 10);
    n.frame(n.body);
    n.enter_text("400%");
    EXPECT_EQ(n.value, 250);
    // The minus step from the typed value: 250 - 50.
    n.tap(5, 10);
    EXPECT_EQ(n.value, 200);
    EXPECT_EQ(stepped, 3u);
    n.frame(n.body);
    EXPECT_EQ(stepped, 0u);
}

TEST(NumberField, TabFromATextBoxTypesTheNumber) {
    kui_test::Text_Harness h;
    std::string name = "smoke";
    double density = 2.5;
    kui::Rect first{};
    auto body = [&] {
        kui::push_layout(h.ctx.get(), {0, 0, 400, 400}, {0, 0});
        kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {kui::Unit(300)}, true);
        kui::begin_panel(h.ctx.get(), "form", 0);
        kui::layout_row(h.ctx.get(), {kui::Unit(0)}, {kui::Unit(24)}, true);
        first = kui::layout_next(h.ctx.get(), false);
        kui::textbox(h.ctx.get(), &name, "", 0);
        kui::number_field(h.ctx.get(), "density", &density, 0, 10, {}, 0);
        kui::end_panel(h.ctx.get(), 0);
        kui::pop_layout(h.ctx.get());
    };
    h.frame(body);
    h.click(first.x + 5, first.y + 5, body);
    ASSERT_EQ(h.edit().text, "smoke");
    h.key(Key::Tab, {}, body);
    for (int i = 0; i < 3; i++) h.frame(body);
    ASSERT_NE(h.edit().id, 0u);
    EXPECT_EQ(h.edit().text, "2.500");
    EXPECT_EQ(h.edit().selection, (std::array<int64_t, 2>{5, 0}));
    h.type("7", body);
    h.key(Key::Tab, {}, body);  // Tab on: the typed number is applied
    for (int i = 0; i < 3; i++) h.frame(body);
    EXPECT_EQ(density, 7);
    EXPECT_EQ(h.edit().text, "smoke");  // round to the text box
}

}  // namespace

namespace {

std::string_view format_int(const __int128* v, void*) {
    static std::string out;
    const long long x = (long long)*v;
    out = std::to_string(x);
    return out;
}

kui::Int_Parse_Result parse_int(std::string_view text, void*) {
    const conv::Parse_Result p = conv::parse_number_text(text);
    return {__int128(p.value), p.ok};
}

TEST(NumberField, WholeNumbersKeepBothBounds) {
    Numbers n;
    __int128 seed = 40;
    n.flags = F::No_Lower_Bound | F::No_Upper_Bound;  // no effect here
    n.widget = [&] {
        return kui::number_textbox_raw_int(n.ctx.get(), "seed", &seed, 0, 100, format_int, parse_int, nullptr, n.flags);
    };
    n.tap(10, 10);
    n.frame(n.body);
    EXPECT_EQ(n.edit().text, "40");
    n.enter_text("250");
    EXPECT_TRUE(seed == 100);
    n.tap(10, 10);
    n.frame(n.body);
    n.enter_text("-3");
    EXPECT_TRUE(seed == 0);
    n.tap(10, 10);
    n.frame(n.body);
    n.enter_text("6*7");
    EXPECT_TRUE(seed == 42);
    EXPECT_TRUE(n.last & IB::Submitted);
}

}  // namespace
