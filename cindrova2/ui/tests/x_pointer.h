#pragma once
// Clicks through the X server on a window whose frames the test steps
// itself, and the texts the last frame drew. Include it after
// "kui/tests/window_shot.h" (the X11 headers' macros).
#include <X11/extensions/XTest.h>

#include <cstdint>
#include <string_view>

#include "kui/kui.h"
#include "kui/sdl/main.h"

namespace ui_display {

// Moves the pointer to the window's pixel, lets `settle` frames see it
// there, presses and releases the left button a frame apart, then two frames.
template <typename Frames>
void click_at(kui_sdl::Context* window, Display* x, int px, int py, int settle, Frames frames) {
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window->window, &wx, &wy);
    XTestFakeMotionEvent(x, -1, wx + px, wy + py, 0);
    XSync(x, False);
    SDL_Delay(10);
    frames(settle);
    XTestFakeButtonEvent(x, 1, True, 0);
    XSync(x, False);
    SDL_Delay(10);
    frames(1);
    XTestFakeButtonEvent(x, 1, False, 0);
    XSync(x, False);
    SDL_Delay(10);
    frames(2);
}

// The rectangle of a text drawn in the last frame (the topmost when it shows more than once).
inline bool find_text(const kui::Context* ui, std::string_view text, kui::Rect* out) {
    bool found = false;
    int32_t z = INT32_MIN;
    for (const kui::Lookup_Item& it : ui->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Text && it.str == text && it.zindex >= z) {
            *out = it.rect;
            z = it.zindex;
            found = true;
        }
    return found;
}

// A window for a test that steps every frame itself (no step waits for
// input), with the X connection that drives its pointer.
struct Stepped_Window {
    kui_sdl::Context* window = nullptr;
    Display* x = nullptr;
};
inline Stepped_Window open_stepped_window(kui_sdl::Init_Options options) {
    options.vsync = false;
    options.keep_running = [](kui_sdl::Context*, void*) { return true; };
    Stepped_Window w;
    w.window = kui_sdl::init(options);
    if (w.window) w.x = XOpenDisplay(nullptr);
    return w;
}
inline void close_stepped_window(Stepped_Window* w) {
    if (w->x) XCloseDisplay(w->x);
    if (w->window) kui_sdl::fini(w->window);
    *w = {};
}

}  // namespace ui_display
