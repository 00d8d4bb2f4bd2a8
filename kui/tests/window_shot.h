#pragma once
// Scripted SDL input and screenshots of the window's own pixels for the
// tests that run on a real window under Xvfb (the GL window's contents are
// read from the window, as the root window of Xvfb does not show them).
// Include it last: the X11 headers' macros would clash with names above.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "kui/kui.h"
#include "kui/renderer/draw_list.h"
#include "kui/kprofiler/profiler.h"
#include "kui/sdl/main.h"
#include "kui/style.h"
#include "sdl_input.h"

#define STB_IMAGE_WRITE_STATIC
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace kui_test {

using Rgb = std::array<int, 3>;

// A window of the given size whose frames the callback draws.
inline kui_sdl::Init_Options window_options(std::array<int32_t, 2> size, std::string_view title,
                                            kui_sdl::Frame_Callback frame, void* user) {
    kui_sdl::Init_Options o;
    o.size = size;
    o.frame_callback = frame;
    o.user_data = user;
    o.title = title;
    // A test steps its frames itself: no step may wait for input, which
    // after five seconds of slow frames (a loaded machine) it would do until
    // the test, blocked in that step, sends the next event.
    o.keep_running = [](kui_sdl::Context*, void*) { return true; };
    // The profiler starts with the switches the application gives it.
    o.profiler_flags = korvane_profiler::OpenGL_Debug_Groups | korvane_profiler::Event_Recording;
    return o;
}

inline void steps(kui_sdl::Context* ctx, int n) {
    for (int i = 0; i < n; i++) ASSERT_TRUE(kui_sdl::step(ctx));
}

// The main loop shows the window after its first frame; a test that drives
// the frame steps itself shows and raises it here, and lets the X server
// map it before the frames that follow.
inline void show_window(kui_sdl::Context* ctx, int steps_before_wait, int steps_after_wait) {
    steps(ctx, 1);
    SDL_ShowWindow(ctx->window);
    SDL_RaiseWindow(ctx->window);
    steps(ctx, steps_before_wait);
    SDL_Delay(100);
    steps(ctx, steps_after_wait);
}

// The application's root layer, below every window and never raised, over
// the whole client area: a frame's widgets go between the two calls.
inline void begin_root(kui::Context* ui, kui::Window* root) {
    ui->window_stack.push_back(root);
    if (!ui->pending_hover_window) ui->pending_hover_window = root;
    kui::push_clip_rect(ui, {0, 0, ui->io.window_size[0], ui->io.window_size[1]}, false,
                        kui::Widget_Flag::Square_Corners);
}

inline void end_root(kui::Context* ui) {
    kui::pop_clip_rect(ui);
    ui->window_stack.pop_back();
}

// Rows of RGB bytes, top row first.
struct Shot {
    int w = 0, h = 0;
    std::vector<uint8_t> rgb;
    Rgb at(int x, int y) const {
        const uint8_t* p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

inline Shot shoot(kui_sdl::Context* ctx) {
    Shot s;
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
            uint8_t* out = &s.rgb[(size_t(y) * size_t(s.w) + size_t(x)) * 3];
            out[0] = uint8_t((p >> 16) & 0xff);
            out[1] = uint8_t((p >> 8) & 0xff);
            out[2] = uint8_t(p & 0xff);
        }
    XDestroyImage(image);
    return s;
}

// Leaves the screenshot as a PNG file for a person to look at.
inline void write_png(const char* path, const Shot& s) {
    stbi_write_png(path, s.w, s.h, 3, s.rgb.data(), s.w * 3);
}

inline Rgb rgb(kui_renderer::Color c) { return {c.r, c.g, c.b}; }

}  // namespace kui_test
