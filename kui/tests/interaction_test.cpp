// Hover claims, activation, clicks and keyboard focus of widget_interaction.
#include <gtest/gtest.h>

#include "kui/windows.h"
#include "kui_fixture.h"

namespace {

using namespace kui::Interaction_Bit;
using kui::Interaction;
namespace F = kui::Widget_Flag;

const kui::Rect button{10, 10, 100, 20};
const kui::Rect overlapping{50, 10, 100, 20};

TEST(Hover, LaterWidgetWinsUnlessTheEarlierHasPriority) {
    struct Case {
        kui::Widget_Flags first_flags;
        kui::Id winner;
    };
    const Case cases[] = {{0, 2}, {F::Hover_Priority, 1}};
    for (const Case& c : cases) {
        kui_test::Harness h;
        h.move(60, 15);
        h.frame([&] {
            kui::widget_interaction(h.ctx.get(), 1, button, c.first_flags);
            kui::widget_interaction(h.ctx.get(), 2, overlapping, 0);
        });
        h.frame([&] {
            kui::widget_interaction(h.ctx.get(), 1, button, c.first_flags);
            kui::widget_interaction(h.ctx.get(), 2, overlapping, 0);
        });
        EXPECT_EQ(h.ctx->hover_id, c.winner) << c.first_flags;
    }
}

TEST(Hover, OnlyTheVisiblePartOfAClippedWidgetHovers) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    const kui::Rect row{0, 90, 100, 40};  // half below the panel's clip at y 100
    auto draw = [&] {
        kui::push_clip_rect(ctx, {0, 0, 100, 100}, true, 0);
        kui::widget_interaction(ctx, 9, row, 0);
        kui::pop_clip_rect(ctx);
    };
    h.move(50, 95);
    h.frame(draw);
    EXPECT_EQ(ctx->hover_id, 9u);
    h.move(50, 110);
    Interaction lost = 0;
    h.frame([&] {
        kui::push_clip_rect(ctx, {0, 0, 100, 100}, true, 0);
        lost = kui::widget_interaction(ctx, 9, row, 0);
        kui::pop_clip_rect(ctx);
    });
    EXPECT_TRUE(lost & Hover_Lost);
    EXPECT_EQ(ctx->hover_id, 0u);
}

// While the wheel is emulated by dragging with left and middle held, the
// pointer stays where the drag began.
TEST(Hover, MouseOverRectUsesThePressPointDuringWheelEmulation) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    ctx->io.use_scroll_wheel_emulation = true;
    h.press(20, 15);
    h.press(20, 15, kui::Mouse_Button::Middle);
    h.move(300, 300);
    bool over = false, elsewhere = true;
    h.frame([&] {
        over = kui::mouse_over_rect(ctx, button);
        elsewhere = kui::mouse_over_rect(ctx, {290, 290, 20, 20});
    });
    EXPECT_TRUE(over);
    EXPECT_FALSE(elsewhere);
    h.release(300, 300, kui::Mouse_Button::Middle);
    h.frame([&] { over = kui::mouse_over_rect(ctx, button); });
    EXPECT_FALSE(over);
}

TEST(Hover, ClickableAsksForTheHandCursor) {
    kui_test::Harness h;
    h.move(20, 15);
    h.frame([&] { kui::widget_interaction(h.ctx.get(), 1, button, F::Clickable); });
    kui::Mouse_Cursor cursor{};
    h.frame([&] {
        kui::widget_interaction(h.ctx.get(), 1, button, F::Clickable);
        cursor = h.ctx->io.mouse_cursor;
    });
    EXPECT_EQ(cursor, kui::Mouse_Cursor::Hand);
}

// A popup over a button of the root window that is drawn after it: the
// pointer moves straight onto the popup's entry and presses in the next frame.
TEST(Hover, APopupKeepsHoverAndPressFromTheWindowDrawnAfterIt) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    const kui::Rect popup{100, 100, 200, 100}, entry{100, 100, 200, 20}, below{50, 90, 300, 60};
    Interaction got_entry = 0, got_button = 0;
    auto draw = [&] {
        if (kui::begin_window(ctx, "#menu", popup, F::Popup | F::No_Title | F::No_Background)) {
            got_entry = kui::widget_interaction(ctx, 1, entry, 0);
            kui::end_window(ctx);
        }
        got_button = kui::widget_interaction(ctx, 2, below, 0);
    };
    h.move(10, 300);
    h.frame(draw);
    h.frame(draw);
    h.move(150, 110);
    h.frame(draw);
    EXPECT_TRUE(got_entry & Hover_Taken);
    EXPECT_EQ(got_button, 0u);
    EXPECT_EQ(ctx->hover_id, 1u);
    h.press(150, 110);
    h.frame(draw);
    EXPECT_TRUE(got_entry & Activated);
    EXPECT_EQ(got_button, 0u);
    EXPECT_EQ(ctx->hover_id, 1u);
    EXPECT_EQ(ctx->active_id, 1u);
    h.release(150, 110);
    h.frame(draw);
    EXPECT_TRUE(got_entry & Clicked);
    EXPECT_EQ(got_button, 0u);
    const kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "#menu"), F::No_Create);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->open);   // the press was the popup's, not one outside it
    // Off the popup the button below takes the hover again.
    h.move(60, 140);
    h.frame(draw);
    EXPECT_EQ(ctx->hover_id, 2u);
}

// The pointer moves from a widget drawn later in the frame to one drawn
// earlier: the earlier one is hovered in that same frame.
TEST(Hover, AnEarlierWidgetTakesTheHoverInTheFrameThePointerArrives) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    const kui::Rect first{0, 0, 50, 20}, second{60, 0, 50, 20};
    Interaction a = 0, b = 0;
    auto draw = [&] {
        a = kui::widget_interaction(ctx, 1, first, 0);
        b = kui::widget_interaction(ctx, 2, second, 0);
    };
    h.move(80, 10);
    h.frame(draw);
    ASSERT_EQ(ctx->hover_id, 2u);
    h.move(20, 10);
    h.frame(draw);
    EXPECT_EQ(ctx->hover_id, 1u);
    EXPECT_TRUE(a & Hover_Taken);
    EXPECT_TRUE(b & Hover_Lost);
    h.press(20, 10);
    h.frame(draw);
    EXPECT_TRUE(a & Activated);
    EXPECT_FALSE(b & Activated);
}

// Scripted press and release sequences: each step moves the mouse, optionally
// presses or releases the left button, runs a frame with the button and
// checks the result bits (only the bits in `mask`).
struct Step {
    int x, y;
    int press;    // 1 press, 0 nothing
    int release;  // 1 release
    Interaction expect;
};

void run_steps(const std::vector<Step>& steps, kui::Widget_Flags flags, const char* name) {
    kui_test::Harness h;
    const Interaction mask = Clicked | Activated | Deactivated | Right_Clicked;
    h.move(steps[0].x, steps[0].y);
    h.frame([&] { kui::widget_interaction(h.ctx.get(), 42, button, flags); });  // take the hover
    for (size_t i = 0; i < steps.size(); i++) {
        const Step& s = steps[i];
        h.move(s.x, s.y);
        if (s.press) h.press(s.x, s.y);
        if (s.release) h.release(s.x, s.y);
        Interaction got = 0;
        h.frame([&] { got = kui::widget_interaction(h.ctx.get(), 42, button, flags); });
        EXPECT_EQ(got & mask, s.expect) << name << " step " << i;
    }
}

TEST(Clicks, PressAndReleaseSequences) {
    run_steps({{20, 15, 1, 0, Activated}, {20, 15, 0, 1, Deactivated | Clicked}, {20, 15, 0, 0, 0}}, 0,
              "release in a later frame");
    run_steps({{20, 15, 1, 1, Activated | Clicked}, {20, 15, 0, 0, Deactivated}}, 0, "press and release in one frame");
    run_steps({{20, 15, 1, 0, Activated}, {300, 300, 0, 1, Deactivated}}, 0, "release outside");
    run_steps({{20, 15, 1, 0, Activated}, {20, 15, 0, 1, Clicked}, {300, 300, 0, 0, 0}, {300, 300, 1, 0, Deactivated}},
              F::Focusable, "focusable stays active until a press elsewhere");
}

TEST(Clicks, RightButtonAndHeld) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    h.move(20, 15);
    h.frame([&] { kui::widget_interaction(ctx, 5, button, 0); });
    h.press(20, 15, kui::Mouse_Button::Right);
    h.frame([&] { kui::widget_interaction(ctx, 5, button, 0); });
    h.release(20, 15, kui::Mouse_Button::Right);
    Interaction got = 0;
    h.frame([&] { got = kui::widget_interaction(ctx, 5, button, 0); });
    EXPECT_TRUE(got & Right_Clicked);
    EXPECT_FALSE(got & Clicked);

    // Held only once the pointer left the drag protection.
    h.press(20, 15);
    h.frame([&] { kui::widget_interaction(ctx, 5, button, 0); });
    h.move(22, 15);
    h.frame([&] { got = kui::widget_interaction(ctx, 5, button, 0); });
    EXPECT_FALSE(got & Held);
    h.move(40, 15);
    h.frame([&] { got = kui::widget_interaction(ctx, 5, button, 0); });
    EXPECT_TRUE(got & Held);
}

TEST(Clicks, DisplayOnlyTakesNoPart) {
    kui_test::Harness h;
    h.move(20, 15);
    h.press(20, 15);
    h.frame([&] {
        EXPECT_EQ(kui::widget_interaction(h.ctx.get(), 1, button, F::Display_Only), 0u);
        EXPECT_EQ(h.ctx->widget_counter, -1);
    });
    EXPECT_EQ(h.ctx->active_id, 0u);
}

TEST(Focus, EscapeReleasesAFocusedField) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    const auto flags = F::Focusable | F::Escape_Releases;
    h.move(20, 15);
    h.frame([&] { kui::widget_interaction(ctx, 8, button, flags); });
    h.press(20, 15);
    h.release(20, 15);
    h.frame([&] { kui::widget_interaction(ctx, 8, button, flags); });
    h.frame([&] { kui::widget_interaction(ctx, 8, button, flags); });
    EXPECT_EQ(ctx->active_id, 8u);
    kui::input_key_down(ctx, kui::Key::Escape);
    h.frame([&] { kui::widget_interaction(ctx, 8, button, flags); });
    EXPECT_EQ(ctx->active_id, 0u);
}

TEST(Focus, TabAndShiftTabMoveBetweenFields) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    const kui::Rect fields[3] = {{0, 0, 100, 20}, {0, 30, 100, 20}, {0, 60, 100, 20}};
    auto draw = [&] {
        for (int i = 0; i < 3; i++) kui::widget_interaction(ctx, kui::Id(100 + i), fields[i], F::Focusable);
    };
    h.move(10, 5);
    h.frame(draw);
    h.press(10, 5);
    h.release(10, 5);
    h.frame(draw);
    EXPECT_EQ(ctx->active_id, 100u);

    // Tab hands the focus to the next field, which takes it in the same frame.
    kui::input_key_down(ctx, kui::Key::Tab);
    kui::input_key_up(ctx, kui::Key::Tab);
    Interaction got = 0;
    h.frame([&] {
        kui::widget_interaction(ctx, 100, fields[0], F::Focusable);
        got = kui::widget_interaction(ctx, 101, fields[1], F::Focusable);
        kui::widget_interaction(ctx, 102, fields[2], F::Focusable);
    });
    EXPECT_TRUE(got & Activated);
    EXPECT_EQ(ctx->active_id, 101u);
    EXPECT_EQ(h.panel.pending_focus, 0);

    // Shift+Tab goes back to a field already drawn: it takes the focus in the
    // next frame.
    kui::input_key_down(ctx, kui::Key::Left_Shift);
    kui::input_key_down(ctx, kui::Key::Tab);
    h.frame(draw);
    EXPECT_EQ(ctx->active_id, kui::focus_pending_id);
    EXPECT_EQ(h.panel.pending_focus, 2);
    kui::input_key_up(ctx, kui::Key::Left_Shift);
    h.frame(draw);
    EXPECT_EQ(ctx->active_id, 100u);
}

TEST(Focus, NoTabFocusFieldsAreSkipped) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    h.panel.pending_focus = 2;
    h.frame([&] {
        kui::widget_interaction(ctx, 1, {0, 0, 10, 10}, F::Focusable | F::No_Tab_Focus);
        kui::widget_interaction(ctx, 2, {0, 20, 10, 10}, F::Focusable);
    });
    EXPECT_EQ(ctx->active_id, 2u);
}

}  // namespace
