// Buttons, toggles, checkboxes, the scaling-factor steps and the time
// ruler's label intervals.
#include <gtest/gtest.h>

#include "kui/widgets.h"
#include "kui/windows.h"
#include "kui_fixture.h"

namespace {

namespace IB = kui::Interaction_Bit;

TEST(ScalingFactorStepper, Sequences) {
    std::vector<double> up, down;
    for (double v = 100; up.size() < 5;) up.push_back(v = kui::scaling_factor_step_up(v));
    EXPECT_EQ(up, (std::vector<double>{125, 150, 175, 200, 250}));
    for (double v = 250; down.size() < 6;) down.push_back(v = kui::scaling_factor_step_down(v));
    EXPECT_EQ(down, (std::vector<double>{200, 175, 150, 125, 100, 90}));
    EXPECT_EQ(kui::scaling_factor_step_down(0.001), 0.001);
    EXPECT_DOUBLE_EQ(kui::scaling_factor_step_down(0.0015), 0.0015 - 0.005);
    EXPECT_EQ(kui::scaling_factor_step_up(0.0005), 0.0005);
}

TEST(TimeRuler, LabelIntervals) {
    struct Case {
        double e;
        int64_t f;
    } cases[] = {{50, 1}, {100, 1}, {40.5, 1}, {40, 5}, {20, 5}, {10, 5}, {8, 10}, {5, 10}, {4.9, 20}, {2.5, 20},
                 {2, 40}, {0.5, 160}};
    for (const Case& c : cases) EXPECT_EQ(kui_graph_timeline::time_ruler_label_interval(c.e), c.f) << c.e;
}

TEST(BusyIndicator, OneDotLitAtATime) {
    struct Case {
        double t;
        int dot;
    } cases[] = {{0, 0}, {0.1, 0}, {0.2, 1}, {0.39, 1}, {0.4, 2}, {0.6, 0}, {0.85, 1}};
    for (const Case& c : cases) EXPECT_EQ(kui::busy_indicator_phase(c.t), c.dot) << c.t;
}

struct W : kui_test::Harness {
    kui::Interaction run(const std::function<kui::Interaction()>& f) {
        kui::Interaction out = 0;
        frame([&] {
            kui::push_layout(ctx.get(), {0, 0, 200, 400}, {0, 0});
            out = f();
            kui::pop_layout(ctx.get());
        });
        return out;
    }
};

TEST(Buttons, ClickGivesPressedAndHoverDoesNot) {
    W h;
    auto b = [&] { return kui::button(h.ctx.get(), "Save##file", "", 0); };
    h.move(10, 10);
    EXPECT_FALSE(h.run(b) & IB::Pressed);
    EXPECT_FALSE(h.run(b) & IB::Pressed);
    h.press(10, 10);
    h.run(b);
    h.release(10, 10);
    const kui::Interaction r = h.run(b);
    EXPECT_TRUE(r & IB::Pressed);
    EXPECT_TRUE(r & IB::Clicked);
    EXPECT_FALSE(h.run(b) & IB::Pressed);
}

TEST(Buttons, ToggleAndCheckbox) {
    W h;
    bool on = false, box = false, inert = false;
    auto t = [&] { return kui::toggle_button(h.ctx.get(), "grid", &on, "grid_off", "grid_on", 0); };
    h.move(10, 10);
    h.run(t);
    h.run(t);
    h.press(10, 10);
    h.run(t);
    h.release(10, 10);
    EXPECT_EQ(h.run(t) & (IB::Pressed | IB::Changed), IB::Pressed | IB::Changed);
    EXPECT_TRUE(on);

    auto c = [&] { return kui::checkbox(h.ctx.get(), "Enabled", &box, "", {}, 0); };
    h.run(c);
    h.press(10, 10);
    h.run(c);
    h.release(10, 10);
    EXPECT_TRUE(h.run(c) & IB::Changed);
    EXPECT_TRUE(box);

    auto d = [&] { return kui::checkbox(h.ctx.get(), "Inert", &inert, "", {}, kui::Widget_Flag::Display_Only); };
    h.run(d);
    h.press(10, 10);
    h.run(d);
    h.release(10, 10);
    EXPECT_EQ(h.run(d), 0u);
    EXPECT_FALSE(inert);
}

}  // namespace
