#pragma once
// Scripted input for the text widgets: key strokes, typed text, clicks and
// drops delivered through the toolkit's input record, one frame at a time.
#include <initializer_list>
#include <memory>
#include <string>

#include "kui/textbox.h"
#include "kui_fixture.h"

namespace kui_test {

struct Text_Harness : Harness {
    std::string clipboard;
    Text_Harness() : Harness(kui::default_style(), true) {
        kui::init_multiline_only_actions();
        ctx->io.udata = this;
        ctx->io.set_clipboard = [](void* u, std::string_view t) { static_cast<Text_Harness*>(u)->clipboard = t; };
        ctx->io.get_clipboard = [](void* u) { return static_cast<Text_Harness*>(u)->clipboard; };
    }
    kui::Text_Edit_State& edit() { return ctx->text_edit_state; }

    // A key stroke pressed and released before one frame of body: the frame
    // sees the press with the modifiers held.
    void key(kui::Key k, std::initializer_list<kui::Key> mods, const std::function<void()>& body, double dt = 1.0 / 60) {
        for (kui::Key m : mods) kui::input_key_down(ctx.get(), m);
        kui::input_key_down(ctx.get(), k);
        kui::input_key_up(ctx.get(), k);
        for (kui::Key m : mods) kui::input_key_up(ctx.get(), m);
        frame(body, dt);
    }
    void type(std::string_view utf8, const std::function<void()>& body, double dt = 1.0 / 60) {
        kui::input_text_utf8(ctx.get(), utf8);
        frame(body, dt);
    }
    // Press and release at (x, y), each in a frame of body, after two frames
    // of hovering (a widget drawn before the one hovered last takes the hover
    // in the second).
    void click(int x, int y, const std::function<void()>& body, double dt = 1.0 / 60) {
        move(x, y);
        frame(body, dt);
        frame(body, dt);
        press(x, y);
        frame(body, dt);
        release(x, y);
        frame(body, dt);
    }
    // A vertical drag from (x, from_y) to (x, to_y): hovered two frames,
    // pressed, moved a few pixels a frame, released, and two frames after.
    void drag(int x, int from_y, int to_y, const std::function<void()>& body) {
        move(x, from_y);
        frame(body);
        frame(body);
        press(x, from_y);
        frame(body);
        const int step = to_y >= from_y ? 4 : -4;
        for (int y = from_y; step > 0 ? y <= to_y : y >= to_y; y += step) {
            move(x, y);
            frame(body);
        }
        release(x, to_y);
        frame(body);
        frame(body);
    }
};

}  // namespace kui_test
