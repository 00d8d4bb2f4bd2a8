// Key strokes, click counting, emulations, the wheel, the input reset,
// cheat codes, dropped files and typed text.
#include <gtest/gtest.h>

#include "kui_fixture.h"

namespace {

using kui::Key;
using kui::Modifier_Key;
using kui::Mouse_Button;

TEST(Keys, StrokesKeepTheModifiersHeldAtThePress) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    kui::input_key_down(ctx, Key::Left_Shift);
    kui::input_key_down(ctx, Key::A);
    kui::input_key_up(ctx, Key::Left_Shift);
    h.frame([&] {
        EXPECT_EQ(ctx->io.pressed_key_stroke, (kui::Key_Stroke{kui::bit(Modifier_Key::Shift), Key::A}));
        EXPECT_EQ(ctx->io.modifiers, kui::bit(Modifier_Key::Shift));
        EXPECT_TRUE(ctx->io.key_released.has(Key::Left_Shift));
    });
    EXPECT_EQ(ctx->io.modifiers, 0u);
    EXPECT_EQ(ctx->io.pressed_key_stroke, kui::Key_Stroke{});

    // An automatic repeat is a press like the first.
    kui::input_key_down(ctx, Key::A);
    h.frame([&] { EXPECT_TRUE(ctx->io.key_pressed.has(Key::A)); });
    kui::input_key_down(ctx, Key::A);
    h.frame([&] { EXPECT_EQ(ctx->io.pressed_key_stroke.key, Key::A); });
}

TEST(Mouse, ClickCount) {
    struct Case {
        double gap;
        int dx;
        int64_t expected;
    };
    const Case cases[] = {{0.3, 0, 2}, {0.3, 2, 2}, {0.5, 0, 1}, {0.3, 3, 1}};
    for (const Case& c : cases) {
        kui_test::Harness h;
        h.frame([] {});
        h.press(100, 100);
        h.release(100, 100);
        h.frame([] {});
        h.now += c.gap;
        h.frame([&] {}, 0);
        h.press(100 + c.dx, 100);
        EXPECT_EQ(h.ctx->io.click_count, c.expected) << c.gap << " " << c.dx;
    }
}

TEST(Mouse, MiddleClickEmulationReportsOnlyTheMiddleButton) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    ctx->io.use_middle_click_emulation = true;
    kui::input_key_down(ctx, Key::Left_Alt);
    h.frame([] {});
    h.press(10, 10);
    EXPECT_EQ(ctx->io.mouse_pressed, kui::bit(Mouse_Button::Middle));
    EXPECT_EQ(ctx->io.mouse_down, kui::bit(Mouse_Button::Middle));
    h.frame([] {});
    kui::input_key_up(ctx, Key::Left_Alt);
    h.release(10, 10);
    EXPECT_EQ(ctx->io.mouse_released, kui::bit(Mouse_Button::Middle));
    EXPECT_EQ(ctx->io.mouse_down, 0u);
}

TEST(Mouse, WheelNotchesAndDistances) {
    struct Case {
        double scale;
        bool shift;
        std::array<int32_t, 2> delta;
    };
    const Case cases[] = {{1.0, false, {0, 40}}, {1.5, false, {0, 60}}, {1.0, true, {40, 0}}};
    for (const Case& c : cases) {
        kui_test::Harness h;
        kui::Context* ctx = h.ctx.get();
        ctx->style.scale = c.scale;
        if (c.shift) kui::input_key_down(ctx, Key::Right_Shift);
        kui::input_mouse_wheel(ctx, 120);
        EXPECT_EQ(ctx->io.scroll_steps[1], 1);
        EXPECT_EQ(ctx->io.scroll_delta, c.delta);
    }
    kui_test::Harness h;
    kui::input_mouse_hwheel(h.ctx.get(), -120);
    EXPECT_EQ(h.ctx->io.scroll_delta[0], -120);
    EXPECT_EQ(h.ctx->io.scroll_steps[1], 0);
}

TEST(Mouse, ScrollWheelEmulationDragsWithLeftAndMiddle) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    ctx->io.use_scroll_wheel_emulation = true;
    h.press(100, 100);
    h.press(100, 100, Mouse_Button::Middle);
    h.frame([] {});
    h.move(110, 90);
    h.frame([&] { EXPECT_EQ(ctx->io.scroll_delta[1], 20); });
}

TEST(Mouse, DragProtectionEndsAtTheDelta) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    h.press(50, 50);
    EXPECT_TRUE(ctx->io.mouse_drag_protection);
    h.move(54, 46);
    EXPECT_TRUE(ctx->io.mouse_drag_protection);
    h.move(50, 55);
    EXPECT_FALSE(ctx->io.mouse_drag_protection);
    h.move(50, 50);
    EXPECT_FALSE(ctx->io.mouse_drag_protection);
}

TEST(Reset, FocusLossForgetsEverythingHeld) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    kui::input_key_down(ctx, Key::Left_Ctrl);
    kui::input_key_down(ctx, Key::S);
    h.press(5, 5);
    kui::reset_input(ctx, true);
    EXPECT_EQ(ctx->io.modifiers, 0u);
    EXPECT_TRUE(ctx->io.key_down.empty());
    EXPECT_EQ(ctx->io.mouse_down, 0u);
    EXPECT_EQ(ctx->io.mouse_pressed, 0u);
}

TEST(Reset, GlobalClickIsReportedForExactlyOneFrame) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    ctx->io.global_mouse_click._ready = true;
    h.frame([&] { EXPECT_FALSE(ctx->io.global_mouse_click.complete); });
    h.frame([&] { EXPECT_TRUE(ctx->io.global_mouse_click.complete); });
    h.frame([&] { EXPECT_FALSE(ctx->io.global_mouse_click.complete); });
}

TEST(Reset, InputTimeFollowsHeldKeysButNotModifiers) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    kui::input_key_down(ctx, Key::Left_Shift);
    h.frame([] {});
    EXPECT_EQ(ctx->io.last_input_time, 0);
    kui::input_key_down(ctx, Key::B);
    h.frame([] {});
    EXPECT_EQ(ctx->io.last_input_time, h.now);
}

int g_fired = 0;
void fire() { g_fired++; }

TEST(CheatCodes, SequenceFiresOnlyWhenTypedInARow) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    g_fired = 0;
    kui::register_cheat_code(ctx, {Key::Up, Key::Up, Key::Down}, fire);
    for (Key k : {Key::Up, Key::Up, Key::Down}) kui::input_key_down(ctx, k);
    EXPECT_EQ(g_fired, 1);
    kui::input_key_down(ctx, Key::Down);
    kui::input_key_down(ctx, Key::Down);
    EXPECT_EQ(g_fired, 1);
    for (Key k : {Key::Up, Key::Left_Shift, Key::Up, Key::Down}) kui::input_key_down(ctx, k);
    EXPECT_EQ(g_fired, 1);
    for (Key k : {Key::Up, Key::Up, Key::Down}) kui::input_key_down(ctx, k);
    EXPECT_EQ(g_fired, 2);
    EXPECT_EQ(ctx->io.cheat_code.key_buffer.size(), kui::cheat_code_buffer_size);
}

TEST(Text, Utf8AndDroppedFiles) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    kui::input_text_utf8(ctx, "a\xc3\xa9\xff\xe2\x82\xac");
    EXPECT_EQ(ctx->io.text, (std::vector<char32_t>{U'a', U'\u00e9', U'\uFFFD', U'\u20ac'}));
    kui::input_text_utf8(ctx, "\xe2\x82");
    EXPECT_EQ(ctx->io.text.back(), U'\uFFFD');
    kui::input_dropped_file(ctx, "/tmp/a.cindr");
    kui::input_dropped_file(ctx, "/tmp/b.png");
    h.frame([&] { EXPECT_EQ(ctx->io.dropped_files.size(), 2u); });
    EXPECT_TRUE(ctx->io.dropped_files.empty());
    EXPECT_TRUE(ctx->io.text.empty());
}

TEST(Commands, PerformedCommandsExpireAfterThreeFrames) {
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    h.frame([&] { kui::perform_shortcut(ctx, "undo"); });  // frame 1
    h.frame([&] {
        EXPECT_TRUE(kui::command_triggered(ctx, "undo"));
        EXPECT_FALSE(kui::command_triggered(ctx, "undo"));
    });
    h.frame([&] { kui::perform_shortcut(ctx, "redo"); });  // frame 3
    h.frame([] {});
    h.frame([] {});
    h.frame([&] { EXPECT_FALSE(kui::command_triggered(ctx, "redo")); });  // frame 6

    ctx->io.shortcuts.registered.push_back({{kui::bit(Modifier_Key::Ctrl), Key::Z}, "undo"});
    kui::input_key_down(ctx, Key::Left_Ctrl);
    kui::input_key_down(ctx, Key::Z);
    h.frame([&] { EXPECT_TRUE(kui::command_triggered(ctx, "undo")); });
}

// The queue's trickling, frame by frame: which edges each frame sees of the
// events queued before the first one.
TEST(InputQueue, EachFrameTakesOneTransitionPerButtonAndKey) {
    using Kind = kui::Input_Event_Kind;
    auto move = [](int x, int y) { kui::Input_Event e; e.kind = Kind::Mouse_Position; e.pos = {x, y}; return e; };
    auto button = [](bool down, int x, int y) {
        kui::Input_Event e;
        e.kind = Kind::Mouse_Button;
        e.down = down;
        e.pos = {x, y};
        return e;
    };
    auto key = [](Key k, bool down) { kui::Input_Event e; e.kind = Kind::Key; e.key = k; e.down = down; return e; };
    auto text = [](char32_t r) { kui::Input_Event e; e.kind = Kind::Text; e.rune = r; return e; };
    // One frame's view: "P" left pressed, "R" released, "M" moved, keys
    // pressed (lower case) and the text typed in brackets.
    auto seen = [](kui::Context* ctx) {
        std::string out;
        if (ctx->io.mouse_pressed & kui::bit(Mouse_Button::Left)) out += "P";
        if (ctx->io.mouse_released & kui::bit(Mouse_Button::Left)) out += "R";
        if (ctx->io.mouse_delta != std::array<int32_t, 2>{0, 0}) out += "M";
        if (ctx->io.key_pressed.has(Key::Left_Ctrl)) out += "^";
        for (Key k : {Key::A, Key::B, Key::Backspace})
            if (ctx->io.key_pressed.has(k)) out += k == Key::Backspace ? '<' : char('a' + (int(k) - int(Key::A)));
        if (!ctx->io.text.empty()) {
            out += "[";
            for (char32_t r : ctx->io.text) out += char(r);
            out += "]";
        }
        return out;
    };
    struct Case {
        const char* what;
        std::vector<kui::Input_Event> events;
        std::vector<std::string> frames;
    };
    const Case cases[] = {
        {"a click within one frame", {button(true, 0, 0), button(false, 0, 0)}, {"P", "R"}},
        {"a press where the pointer is not yet",
         {move(10, 0), button(true, 20, 0), button(false, 20, 0)},
         {"M", "P", "R"}},
        // The release waits for a frame of its own: what the button dragged
        // sees the last motion while the button is still down.
        {"motion after a press waits, and the release after it",
         {button(true, 0, 0), move(30, 30), move(40, 40), button(false, 40, 40)},
         {"P", "M", "R"}},
        {"the same key twice",
         {key(Key::A, true), text('a'), key(Key::A, false), key(Key::A, true), text('a'), key(Key::A, false)},
         {"a[a]", "", "a[a]", ""}},
        {"two keys, one stroke per frame",
         {key(Key::A, true), text('a'), key(Key::B, true), text('b')},
         {"a[a]", "b[b]"}},
        {"a modifier goes with its key", {key(Key::Left_Ctrl, true), key(Key::B, true)}, {"^b"}},
        {"typing after a click waits for the next frame",
         {button(true, 0, 0), key(Key::A, true), text('a')},
         {"P", "a[a]"}},
        {"backspace twice",
         {key(Key::Backspace, true), key(Key::Backspace, false), key(Key::Backspace, true)},
         {"<", "", "<"}},
    };
    for (const Case& c : cases) {
        kui_test::Harness h;
        kui::Context* ctx = h.ctx.get();
        h.frame([] {});
        for (const kui::Input_Event& e : c.events) kui::queue_input(ctx, e);
        std::vector<std::string> frames;
        for (int i = 0; i < 10 && !kui::input_queue_empty(ctx); i++) {
            kui::apply_input_queue(ctx, true);
            h.frame([&] { frames.push_back(seen(ctx)); });
        }
        EXPECT_EQ(frames, c.frames) << c.what;
        EXPECT_TRUE(kui::input_queue_empty(ctx)) << c.what;
    }

    // A modifier stroke typed again and again while a slow frame runs (four
    // Shift+S queued before the next frame, the modifier released first or
    // last) performs its command once per stroke.
    for (const bool shift_first : {true, false}) {
        kui_test::Harness h;
        kui::Context* ctx = h.ctx.get();
        ctx->io.shortcuts.registered.push_back({{kui::bit(Modifier_Key::Shift), Key::S}, "toggle-viewport-stats"});
        h.frame([] {});
        for (int i = 0; i < 4; ++i) {
            kui::queue_input(ctx, key(Key::Left_Shift, true));
            kui::queue_input(ctx, key(Key::S, true));
            kui::queue_input(ctx, text('S'));
            kui::queue_input(ctx, key(shift_first ? Key::Left_Shift : Key::S, false));
            kui::queue_input(ctx, key(shift_first ? Key::S : Key::Left_Shift, false));
        }
        int performed = 0;
        for (int i = 0; i < 20 && !kui::input_queue_empty(ctx); i++) {
            kui::apply_input_queue(ctx, true);
            h.frame([&] { performed += kui::command_triggered(ctx, "toggle-viewport-stats") ? 1 : 0; });
        }
        EXPECT_EQ(performed, 4) << (shift_first ? "Shift released first" : "S released first");
    }

    // Without trickle everything is applied at once.
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    for (const kui::Input_Event& e : {button(true, 5, 5), button(false, 5, 5), key(Key::A, true), text('a')})
        kui::queue_input(ctx, e);
    EXPECT_EQ(kui::apply_input_queue(ctx, false), 4u);
    h.frame([&] { EXPECT_EQ(seen(ctx), "PRMa[a]"); });
}

}  // namespace
