#pragma once
// Helpers of the tests that drive the platform layer's real window under
// Xvfb: mouse events pushed into SDL's queue and the window's own pixels
// (read from the window, as the root window of Xvfb does not show the GL
// window's contents). Include after the toolkit headers: X11's macros clash
// with names there.
#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

#include "kui/sdl/main.h"

namespace kui_test {

using Rgb = std::array<int, 3>;

inline void push_event(SDL_Event e) { ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError(); }

// A motion, or a left button press or release, at a window position.
inline void mouse_event(Uint32 type, int x, int y) {
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION) {
        e.motion.x = x;
        e.motion.y = y;
    } else {
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = x;
        e.button.y = y;
    }
    push_event(e);
}

// Rows top to bottom, three bytes red, green, blue per pixel.
struct Window_Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    bool empty() const { return rgb.empty(); }
    Rgb at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

inline Window_Shot shoot_window(kui_sdl::Context* ctx) {
    Window_Shot s;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(ctx->window, &info) || info.subsystem != SDL_SYSWM_X11) return s;
    SDL_GetWindowSize(ctx->window, &s.w, &s.h);
    XImage* image = XGetImage(info.info.x11.display, info.info.x11.window, 0, 0, unsigned(s.w), unsigned(s.h),
                              AllPlanes, ZPixmap);
    if (!image) return s;
    s.rgb.resize(size_t(s.w) * size_t(s.h) * 3);
    for (int y = 0; y < s.h; y++)
        for (int x = 0; x < s.w; x++) {
            const unsigned long p = XGetPixel(image, x, y);
            uint8_t* o = &s.rgb[(size_t(y) * size_t(s.w) + size_t(x)) * 3];
            o[0] = uint8_t((p >> 16) & 0xff);
            o[1] = uint8_t((p >> 8) & 0xff);
            o[2] = uint8_t(p & 0xff);
        }
    XDestroyImage(image);
    return s;
}

}  // namespace kui_test
