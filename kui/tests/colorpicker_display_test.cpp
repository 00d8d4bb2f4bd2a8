// The colour picker on a real window under Xvfb: the ring and the triangle
// as drawn by the OpenGL back-end (the screenshot is left in the build
// folder), and the eyedropper sampling a window of a known colour elsewhere
// on the desktop.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "kui/colorpicker.h"
#include "kui/sdl/borderless.h"
#include "kui/icons.h"
#include "kui/sdl/main.h"
#include "kui/session/context.h"
#include "kui/windows.h"

// Last: the X11 headers' macros would clash with names above.
#include "window_shot.h"
#include <X11/extensions/XTest.h>

namespace {

using kui_test::Rgb;
using kui_test::mouse;

struct App {
    kui::Window root;
    double color[3] = {1, 0, 0};
    kui::Color_Picker_Presets presets;
    App() { root.z_index = -1; }
};

void frame(kui_sdl::Context* ctx, void* user) {
    auto* app = static_cast<App*>(user);
    kui::Context* ui = ctx->ui.get();
    ui->lookup.items.clear();
    kui_test::begin_root(ui, &app->root);
    kui::push_layout(ui, {20, 20, 200, 40}, {0, 0});
    const kui::Unit w[] = {kui::Unit(-40)};
    const kui::Unit h[] = {kui::Unit(-24)};
    kui::layout_row(ui, w, h, true);
    kui::color_picker_popup(ui, "swatch", app->color, &app->presets);
    kui::pop_layout(ui);
    kui_test::end_root(ui);
}

struct Ring {
    double x = 0, y = 0, ri = 0, ro = 0;
};
// The ring primitive of the last frame.
Ring find_ring(kui::Context* ui) {
    const kui_renderer::Draw_List* l = ui->renderer.draw_list;
    for (int64_t i = 0; i < l->vertex_len; i++) {
        const uint32_t word = l->vertex_buffer[size_t(i)];
        if (kui_renderer::Prim_Kind(word & 63) != kui_renderer::Prim_Kind::Color_Ring) continue;
        const uint8_t* rec = l->primitive_buffer.data() + int64_t(word >> 8) * 4;
        float f[4];
        std::memcpy(f, rec, 16);
        return {f[0], f[1], f[2], f[3]};
    }
    return {};
}

struct Session {
    kui_sdl::Context* ctx = nullptr;
    App app;
    void steps(int n) { kui_test::steps(ctx, n); }
    void start() {
        ctx = kui_sdl::init(kui_test::window_options({800, 600}, "kui colour picker", frame, &app));
        ASSERT_NE(ctx, nullptr);
        kui::init_icons(ctx->ui.get());
        ctx->ui->lookup.active = true;
        kui_test::show_window(ctx, 2, 0);
        // Open the picker from its swatch.
        mouse(SDL_MOUSEMOTION, 30, 30);
        steps(2);
        mouse(SDL_MOUSEBUTTONDOWN, 30, 30);
        steps(2);
        mouse(SDL_MOUSEBUTTONUP, 30, 30);
        steps(6);
    }
    ~Session() {
        if (ctx) kui_sdl::fini(ctx);
    }
};

TEST(ColorPickerOnScreen, RingAndTriangle) {
    Session s;
    s.start();
    kui::Context* ui = s.ctx->ui.get();
    const Ring r = find_ring(ui);
    ASSERT_GT(r.ro, r.ri);
    const kui_test::Shot shot = kui_test::shoot(s.ctx);
    ASSERT_FALSE(shot.rgb.empty());
    kui_test::write_png(KUI_COLORPICKER_SCREENSHOT, shot);
    const double mid = (r.ri + r.ro) / 2;
    constexpr double tau = 6.283185307179586;
    auto ring_at = [&](double hue) {
        // Clear of the hue marker at hue 0.
        return shot.at(int(std::lround(r.x + std::cos(-tau * hue) * mid)), int(std::lround(r.y + std::sin(-tau * hue) * mid)));
    };
    auto near = [](Rgb got, Rgb want) {
        for (int c = 0; c < 3; c++)
            if (std::abs(got[size_t(c)] - want[size_t(c)]) > 40) return false;
        return true;
    };
    // Hue grows counter-clockwise on screen from the right.
    EXPECT_TRUE(near(ring_at(0.25), {127, 255, 0})) << ring_at(0.25)[0] << "," << ring_at(0.25)[1];
    EXPECT_TRUE(near(ring_at(1.0 / 3), {0, 255, 0}));
    EXPECT_TRUE(near(ring_at(0.5), {0, 255, 255}));
    EXPECT_TRUE(near(ring_at(2.0 / 3), {0, 0, 255}));
    EXPECT_TRUE(near(ring_at(0.75), {127, 0, 255}));
    // The triangle for hue 0: pure red at its right corner, black at the
    // upper left and white at the lower left (sampled a little inside).
    auto tri_at = [&](double angle) {
        const double rho = r.ri * 0.75;
        return shot.at(int(std::lround(r.x + std::cos(angle) * rho)), int(std::lround(r.y + std::sin(angle) * rho)));
    };
    const Rgb pure = tri_at(0.0), black = tri_at(-tau / 3), white = tri_at(-2 * tau / 3);
    EXPECT_GT(pure[0], 200);
    EXPECT_LT(pure[1], 90);
    EXPECT_LT(pure[2], 90);
    EXPECT_LT(black[0] + black[1] + black[2], 3 * 70);
    EXPECT_GT(white[0] + white[1] + white[2], 3 * 180);
}

TEST(ColorPickerOnScreen, EyedropperSamplesTheDesktop) {
    // A window of a known colour beside the application's.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(d, nullptr);
    const int screen = DefaultScreen(d);
    XColor xc{};
    xc.red = 0x3300;
    xc.green = 0x6600;
    xc.blue = 0xCC00;
    xc.flags = DoRed | DoGreen | DoBlue;
    XAllocColor(d, DefaultColormap(d, screen), &xc);
    XSetWindowAttributes attrs{};
    attrs.background_pixel = xc.pixel;
    attrs.override_redirect = True;
    ::Window target = XCreateWindow(d, RootWindow(d, screen), 900, 100, 120, 120, 0, CopyFromParent, InputOutput,
                                    CopyFromParent, CWBackPixel | CWOverrideRedirect, &attrs);
    XMapRaised(d, target);
    XSync(d, False);
    SDL_Delay(200);

    Session s;
    s.start();
    kui::Context* ui = s.ctx->ui.get();
    const kui::Lookup_Item* eye = nullptr;
    for (const kui::Lookup_Item& i : ui->lookup.items)
        if (i.type == kui::Lookup_Item_Type::Icon && i.str == "color_picker") eye = &i;
    ASSERT_NE(eye, nullptr);
    const int ex = eye->rect.x + eye->rect.w / 2, ey = eye->rect.y + eye->rect.h / 2;
    // Press the eyedropper and hold it while the pointer goes to the window.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(s.ctx->window, &wx, &wy);
    XWarpPointer(d, 0, RootWindow(d, screen), 0, 0, 0, 0, wx + ex, wy + ey);
    XSync(d, False);
    mouse(SDL_MOUSEMOTION, ex, ey);
    s.steps(2);
    mouse(SDL_MOUSEBUTTONDOWN, ex, ey);
    s.steps(2);
    XWarpPointer(d, 0, RootWindow(d, screen), 0, 0, 0, 0, 960, 160);
    XSync(d, False);
    s.steps(3);
    EXPECT_EQ(ui->io.mouse_cursor, kui::Mouse_Cursor::Crosshair);
    EXPECT_NEAR(s.app.color[0], 0x33 / 255.0, 1e-9);
    EXPECT_NEAR(s.app.color[1], 0x66 / 255.0, 1e-9);
    EXPECT_NEAR(s.app.color[2], 0xCC / 255.0, 1e-9);
    // The button goes up where the pointer is, over the other window: a
    // release back over the eyedropper would be a click, which starts the
    // wait for a click on the desktop.
    mouse(SDL_MOUSEBUTTONUP, 960 - wx, 160 - wy);
    s.steps(2);
    // The last sample stays after the release.
    EXPECT_NEAR(s.app.color[2], 0xCC / 255.0, 1e-9);
    XDestroyWindow(d, target);
    XCloseDisplay(d);
}

// Pointer and key input from another connection while the desktop click
// capture waits: the pointer goes to `at`, then presses and releases
// `button` (moving to `release_at` in between), or, with key set, presses
// and releases Escape.
struct Desktop_Input {
    std::array<int, 2> at{}, release_at{};
    unsigned button = 1;
    bool key = false;
};
void send_later(const Desktop_Input& in) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    Display* d = XOpenDisplay(nullptr);
    if (!d) return;
    XTestFakeMotionEvent(d, -1, in.at[0], in.at[1], 0);
    if (in.key) {
        const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
        XTestFakeKeyEvent(d, escape, True, 0);
        XTestFakeKeyEvent(d, escape, False, 0);
    } else {
        XTestFakeButtonEvent(d, in.button, True, 0);
        XTestFakeMotionEvent(d, -1, in.release_at[0], in.release_at[1], 0);
        XTestFakeButtonEvent(d, in.button, False, 0);
    }
    XSync(d, False);
    XCloseDisplay(d);
}

// The capture behind the eyedropper's click on the desktop: a left click
// anywhere gives its press and release positions on the screen; another
// button or a key cancels it.
TEST(ColorPickerOnScreen, ADesktopClickIsCapturedAndAnotherButtonOrAKeyCancels) {
    Session s;
    s.start();
    ASSERT_EQ(s.ctx->window_layer, "x11");
    struct Case {
        Desktop_Input in;
        bool complete;
        std::array<int32_t, 2> pressed, released;
    };
    const Case cases[] = {
        {{{1000, 700}, {1010, 705}, 1, false}, true, {1000, 700}, {1010, 705}},
        {{{900, 600}, {900, 600}, 3, false}, false, {0, 0}, {0, 0}},
        {{{900, 600}, {900, 600}, 2, false}, false, {0, 0}, {0, 0}},
        {{{900, 600}, {900, 600}, 1, true}, false, {0, 0}, {0, 0}},
    };
    for (const Case& c : cases) {
        std::thread input(send_later, c.in);
        const kui::Global_Click_Result r = kui_sdl::capture_global_click(s.ctx);
        input.join();
        EXPECT_EQ(r.complete, c.complete) << c.in.button << " " << c.in.key;
        EXPECT_EQ(r.pressed, c.pressed) << c.in.button << " " << c.in.key;
        EXPECT_EQ(r.released, c.released) << c.in.button << " " << c.in.key;
    }
}

}  // namespace
