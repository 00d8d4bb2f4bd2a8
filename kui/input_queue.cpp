// The input queue: events kept in order as the platform layer delivers them
// and applied at the start of a frame, trickled so that a slow frame merges
// no two transitions of one button or key.
#include <algorithm>
#include <utility>

#include "kui/kui.h"

namespace kui {

namespace {

// What the frame took so far.
struct Frame_Input {
    Mouse_Buttons buttons_changed = 0;
    Key_Set keys_changed;
    bool key_pressed = false;   // a key other than a modifier went down
    bool moved = false;
    bool wheeled = false;
    size_t applied = 0;
};

bool is_modifier(Key k) {
    Modifier_Key m;
    return modifier_of_key(k, &m);
}

// A press away from the pointer moves it there in a frame of its own first,
// once (a widget that warps the pointer back every frame cannot hold the
// press off for ever). A release needs no hover and is taken where it is.
bool moves_first(const Context* ctx, const Input_Event& e) {
    return e.down && !e.moved_first && e.pos != ctx->io.mouse_pos;
}

// Whether the event waits for the next frame.
bool waits(const Context* ctx, const Input_Event& e, const Frame_Input& f) {
    switch (e.kind) {
        case Input_Event_Kind::Mouse_Position:
            // The pointer stays where a press or a turn of the wheel happened.
            return f.buttons_changed != 0 || f.wheeled;
        case Input_Event_Kind::Mouse_Button:
            if (moves_first(ctx, e)) return f.buttons_changed != 0 || f.wheeled;
            // A release after motion waits a frame: the widget dragged by the
            // button sees the last of the motion while the button is still held.
            return (f.buttons_changed & bit(e.button)) || f.moved || f.wheeled;
        case Input_Event_Kind::Mouse_Wheel: return f.buttons_changed != 0 || f.moved;
        case Input_Event_Kind::Key:
            if (f.keys_changed.has(e.key) || f.buttons_changed != 0) return true;
            // One stroke per frame: the shortcut or the field it opens sees
            // the keys typed after it in a later frame.
            return e.down && !is_modifier(e.key) && f.key_pressed;
        case Input_Event_Kind::Text: return f.buttons_changed != 0 || f.moved || f.wheeled;
        case Input_Event_Kind::Dropped_File: return false;
        case Input_Event_Kind::Focus_Lost: return f.applied != 0;
        case Input_Event_Kind::Mouse_Warp: return f.buttons_changed != 0 || f.wheeled;
    }
    return false;
}

// Applies one event; false when only its pointer motion was taken (the rest
// of it waits in the queue).
bool apply(Context* ctx, Input_Event& e, Frame_Input& f, bool trickle) {
    Io& io = ctx->io;
    switch (e.kind) {
        case Input_Event_Kind::Mouse_Position:
            if (e.pos != io.mouse_pos) f.moved = true;
            input_mouse_position(ctx, e.pos);
            return true;
        case Input_Event_Kind::Mouse_Button:
            if (trickle && moves_first(ctx, e)) {
                input_mouse_position(ctx, e.pos);
                f.moved = true;
                e.moved_first = true;
                return false;
            }
            if (e.down)
                input_mouse_button_down_at(ctx, e.button, e.pos, e.time);
            else
                input_mouse_button_up(ctx, e.button, e.pos);
            f.buttons_changed |= bit(e.button);
            return true;
        case Input_Event_Kind::Mouse_Wheel:
            if (e.wheel[1] != 0) input_mouse_wheel(ctx, e.wheel[1]);
            if (e.wheel[0] != 0) input_mouse_hwheel(ctx, e.wheel[0]);
            f.wheeled = true;
            return true;
        case Input_Event_Kind::Key:
            if (e.down) {
                input_key_down_at(ctx, e.key, e.time);
                if (!is_modifier(e.key)) f.key_pressed = true;
            } else {
                input_key_up(ctx, e.key);
            }
            f.keys_changed.add(e.key);
            return true;
        case Input_Event_Kind::Text:
            input_text(ctx, e.rune);
            return true;
        case Input_Event_Kind::Dropped_File: input_dropped_file(ctx, e.path); return true;
        case Input_Event_Kind::Focus_Lost: reset_input(ctx, true); return true;
        case Input_Event_Kind::Mouse_Warp: input_mouse_warp(ctx, e.pos); return true;
    }
    return true;
}

}  // namespace

void queue_input(Context* ctx, Input_Event event) { ctx->input_queue.push_back(std::move(event)); }

bool input_queue_empty(const Context* ctx) { return ctx->input_queue.empty(); }

void mark_mouse_warp(Context* ctx, size_t first, std::array<int32_t, 2> pos) {
    auto& q = ctx->input_queue;
    first = std::min(first, q.size());
    for (size_t i = q.size(); i > first; i--) {
        Input_Event& e = q[i - 1];
        if (e.kind == Input_Event_Kind::Mouse_Position && e.pos == pos) {
            e.kind = Input_Event_Kind::Mouse_Warp;
            return;
        }
    }
    Input_Event warp;
    warp.kind = Input_Event_Kind::Mouse_Warp;
    warp.pos = pos;
    warp.time = first < q.size() ? q[first].time : 0;
    q.insert(q.begin() + ptrdiff_t(first), warp);
}

bool press_waiting_in_rect(const Context* ctx, Mouse_Button button, const Rect& rect) {
    for (const Input_Event& e : ctx->input_queue) {
        if (e.kind != Input_Event_Kind::Mouse_Button) continue;
        return e.button == button && e.down && e.pos[0] >= rect.x && e.pos[0] < rect.x + rect.w && e.pos[1] >= rect.y &&
               e.pos[1] < rect.y + rect.h;
    }
    return false;
}

size_t apply_input_queue(Context* ctx, bool trickle) {
    Frame_Input f;
    auto& q = ctx->input_queue;
    while (!q.empty()) {
        Input_Event& e = q.front();
        if (trickle && waits(ctx, e, f)) break;
        const bool whole = apply(ctx, e, f, trickle);
        f.applied += 1;
        if (!whole) break;
        q.pop_front();
    }
    return f.applied;
}

}  // namespace kui
