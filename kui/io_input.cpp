// The input record's rules: key, text and drop events, the mouse messages of
// the main window, the frame-begin bookkeeping, the input reset and the
// cheat-code detector.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "kui/kui.h"
#include "kui/strings.h"

namespace kui {

bool modifier_of_key(Key key, Modifier_Key* out) {
    switch (key) {
        case Key::Left_Ctrl: case Key::Right_Ctrl: *out = Modifier_Key::Ctrl; return true;
        case Key::Left_Shift: case Key::Right_Shift: *out = Modifier_Key::Shift; return true;
        case Key::Left_Alt: case Key::Right_Alt: *out = Modifier_Key::Alt; return true;
        case Key::Left_Super: case Key::Right_Super: *out = Modifier_Key::Super; return true;
        default: return false;
    }
}

void reset_input(Context* ctx, bool full) {
    Io& io = ctx->io;
    io.mouse_pressed = 0;
    io.mouse_released = 0;
    io.mouse_delta = {0, 0};
    io.mouse_motion = {0, 0};
    io.key_pressed.clear();
    io.key_released.clear();
    io.key_repeat.clear();
    io.scroll_steps = {0, 0};
    io.scroll_delta = {0, 0};
    io.last_mouse_pos = io.mouse_pos;
    io.text.clear();
    io.pressed_key_stroke = {};
    io.dropped_files.clear();
    if (io.global_mouse_click._ready) {
        io.global_mouse_click.complete = true;
        io.global_mouse_click._ready = false;
    } else if (io.global_mouse_click.complete) {
        io.global_mouse_click.complete = false;
    }
    io.modifiers &= ~io.modifiers_released;
    io.modifiers_released = 0;
    Key_Set non_modifiers = io.key_down;
    non_modifiers.words[0] &= ~uint64_t(0x1fe);  // keys 1 to 8
    if (io.mouse_down != 0 || !non_modifiers.empty() || ctx->active_id != 0) io.last_input_time = ctx->current_time;
    if (full) {
        io.mouse_down = 0;
        io.key_down.clear();
        io.modifiers = 0;
    }
}

void register_cheat_code(Context* ctx, const std::vector<Key>& keys, Cheat_Code_Func fn) {
    ctx->io.cheat_code.sequences.push_back({keys, fn});
}

void cheat_code_key_pressed(Context* ctx, Key key) {
    Cheat_Code& cc = ctx->io.cheat_code;
    if (cc.key_buffer.empty()) cc.key_buffer.assign(cheat_code_buffer_size, Key::Invalid);
    cc.key_buffer.erase(cc.key_buffer.begin());
    cc.key_buffer.push_back(key);
    for (size_t i = 0; i < cc.sequences.size(); i++) {
        const Cheat_Code_Sequence& seq = cc.sequences[i];
        const size_t n = seq.keys.size();
        if (n > cc.key_buffer.size()) continue;
        if (std::equal(seq.keys.begin(), seq.keys.end(), cc.key_buffer.end() - ptrdiff_t(n))) {
            if (seq.fn) seq.fn();
        }
    }
}

void input_text(Context* ctx, char32_t rune) { ctx->io.text.push_back(rune); }

void input_dropped_file(Context* ctx, std::string_view path) { ctx->io.dropped_files.emplace_back(path); }

void input_text_utf8(Context* ctx, std::string_view s) {
    for (size_t i = 0; i < s.size() && s[i] != 0;) {
        size_t len = 1;
        input_text(ctx, decode_rune(s, i, &len));
        i += len;
    }
}

void input_key_down(Context* ctx, Key key) { input_key_down_at(ctx, key, ctx->current_time); }

void input_key_down_at(Context* ctx, Key key, double time) {
    Io& io = ctx->io;
    io.key_down.add(key);
    io.key_pressed.add(key);
    io.last_key_press_time = time;
    Modifier_Key m;
    if (modifier_of_key(key, &m))
        io.modifiers |= bit(m);
    else
        io.pressed_key_stroke = {io.modifiers, key};
    cheat_code_key_pressed(ctx, key);
}

void input_key_up(Context* ctx, Key key) {
    Io& io = ctx->io;
    io.key_down.remove(key);
    io.key_released.add(key);
    Modifier_Key m;
    if (modifier_of_key(key, &m)) io.modifiers_released |= bit(m);
}

void input_mouse_position(Context* ctx, std::array<int32_t, 2> pos) {
    Io& io = ctx->io;
    io.mouse_motion[0] += pos[0] - io.mouse_event_pos[0];
    io.mouse_motion[1] += pos[1] - io.mouse_event_pos[1];
    io.mouse_event_pos = pos;
    io.mouse_pos = pos;
    if (std::abs(pos[0] - io.mouse_pressed_pos[0]) >= io.drag_protection_delta ||
        std::abs(pos[1] - io.mouse_pressed_pos[1]) >= io.drag_protection_delta)
        io.mouse_drag_protection = false;
}

void input_mouse_warp(Context* ctx, std::array<int32_t, 2> pos) {
    ctx->io.mouse_event_pos = pos;
    ctx->io.mouse_pos = pos;
}

void input_mouse_button_down(Context* ctx, Mouse_Button button, std::array<int32_t, 2> pos) {
    input_mouse_button_down_at(ctx, button, pos, ctx->current_time);
}

void input_mouse_button_down_at(Context* ctx, Mouse_Button button, std::array<int32_t, 2> pos, double time) {
    Io& io = ctx->io;
    input_mouse_position(ctx, pos);
    Mouse_Button b = button;
    if (b == Mouse_Button::Left && io.modifiers == bit(Modifier_Key::Alt) && io.use_middle_click_emulation) {
        b = Mouse_Button::Middle;
        io.active_alt_press = true;
    }
    io.mouse_down |= bit(b);
    io.mouse_pressed |= bit(b);
    const bool near = std::abs(pos[0] - io.mouse_pressed_pos[0]) <= 2 && std::abs(pos[1] - io.mouse_pressed_pos[1]) <= 2;
    if (b == io.last_mouse_button && near && time - io.last_mouse_press_time <= 0.4)
        io.click_count += 1;
    else
        io.click_count = 1;
    io.last_mouse_press_time = time;
    io.mouse_pressed_pos = pos;
    io.last_mouse_button = b;
    io.mouse_drag_protection = true;
}

Mouse_Button input_mouse_button_up(Context* ctx, Mouse_Button button, std::array<int32_t, 2> pos) {
    Io& io = ctx->io;
    input_mouse_position(ctx, pos);
    Mouse_Button b = button;
    if (b == Mouse_Button::Left && io.active_alt_press) {
        io.active_alt_press = false;
        b = Mouse_Button::Middle;
    }
    io.mouse_down &= ~bit(b);
    io.mouse_released |= bit(b);
    return b;
}

void input_mouse_wheel(Context* ctx, int32_t d) {
    Io& io = ctx->io;
    io.scroll_steps[1] += d / 120;
    const int32_t v = int32_t(std::trunc(double(d) * ctx->style.scale / 3.0));
    if (io.modifiers == bit(Modifier_Key::Shift))
        io.scroll_delta[0] += v;
    else
        io.scroll_delta[1] += v;
}

void input_mouse_hwheel(Context* ctx, int32_t d) {
    ctx->io.scroll_delta[0] += int32_t(std::trunc(double(d) * ctx->style.scale));
}

void begin_frame_input(Context* ctx) {
    Io& io = ctx->io;
    if (io.mouse_pressed == bit(Mouse_Button::Left)) io.pressed_panel = nullptr;
    // The sum of the events' motion, not the change of the position: a widget
    // that puts the pointer back every frame sees how far the mouse went,
    // however its motion falls into frames around the moves back.
    io.mouse_delta = io.mouse_motion;
    io.mouse_cursor = Mouse_Cursor::Default;
    if (!ctx->modal_window_active) process_shortcuts(ctx);
    if (io.mouse_delta[0] != 0 || io.mouse_delta[1] != 0) io.last_mouse_move_time = ctx->current_time;
    if (io.use_scroll_wheel_emulation && io.mouse_down == (bit(Mouse_Button::Left) | bit(Mouse_Button::Middle)))
        io.scroll_delta[1] = io.mouse_delta[0] - io.mouse_delta[1];
}

}  // namespace kui
