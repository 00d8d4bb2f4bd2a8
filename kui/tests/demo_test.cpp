// A small program of the toolkit on a real window (run under Xvfb): the
// borderless window hidden until its first frame, SDL events reaching the
// input record, the idle wait, a screenshot of what the drawing helpers drew
// and the debug variables window editing a number and a string.
#include <SDL.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "kui/draw.h"
#include "kui/sdl/borderless.h"
#include "kui/icons.h"
#include "kui/sdl/main.h"

// Last: the X11 headers' macros (None, Bool) would clash with names above.
#include "window_shot.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {

using kui_renderer::Color;

const Color red{220, 40, 40, 255};
const Color green{40, 200, 80, 255};

// The demo's own frame: one root window over the whole client area, a few
// rectangles and a line of text; the test adds its per-frame script.
struct Demo {
    kui_sdl::Context* ctx = nullptr;
    kui::Window root;
    int64_t frame = 0;
    // The script's own step: it advances only in frames that took all the
    // input the script pushed before (a slow frame's input is replayed over
    // several frames), so each step sees the edges of what the last one did.
    int64_t script_step = 0;
    std::function<void(kui_sdl::Context*, int64_t)> script;
    std::function<void(kui_sdl::Context*, int64_t)> after_frame;
    bool hidden_in_first_post_frame = false;
    bool shown_in_second_frame = false;
    double speed = 1.5;
    int32_t count = 7;
    std::string name = "smoke";
    // The idle waits the loop had begun, as its keep-running callback saw them.
    std::atomic<int64_t> idle_waits_seen{0};
};

void demo_frame(kui_sdl::Context* ctx, void* user) {
    auto* demo = static_cast<Demo*>(user);
    kui::Context* ui = ctx->ui.get();
    if (demo->frame == 1) demo->shown_in_second_frame = !(SDL_GetWindowFlags(ctx->window) & SDL_WINDOW_HIDDEN);
    kui_test::begin_root(ui, &demo->root);
    kui::draw_rect(ui, {40, 40, 120, 80}, red);
    kui::draw_rect_rounded(ui, {200, 40, 120, 80}, green, 12, kui_renderer::All_Corners);
    kui::draw_widget_outline(ui, {360, 40, 120, 80}, kui::Color_Id::Text_Header,
                             kui::Widget_Flag::Round_Top_Only | kui::Widget_Flag::Round_Bottom_Only);
    kui::draw_text_raw(ui, {40, 170}, "Cindrova toolkit", ui->style.color(kui::Color_Id::Text_Header),
                       kui::Font_Id::Font_Huge_Bold);
    kui::debug_variable(ui, "Speed", &demo->speed);
    kui::debug_variable(ui, "Count", &demo->count);
    kui::debug_variable(ui, "Name", &demo->name);
    if (demo->script && kui::input_queue_empty(ui)) demo->script(ctx, demo->script_step++);
    kui_test::end_root(ui);
}

void demo_post_frame(kui_sdl::Context* ctx, void* user) {
    auto* demo = static_cast<Demo*>(user);
    if (demo->frame == 0) demo->hidden_in_first_post_frame = SDL_GetWindowFlags(ctx->window) & SDL_WINDOW_HIDDEN;
    if (demo->after_frame) demo->after_frame(ctx, demo->frame);
    demo->frame++;
}

kui_sdl::Context* start(Demo* demo, std::array<int32_t, 2> size = {900, 640}) {
    kui_sdl::Init_Options o = kui_test::window_options(size, "kui demo", demo_frame, demo);
    o.post_frame_callback = demo_post_frame;
    // The demo's tests time the loop's own pacing, idle waits included.
    o.keep_running = nullptr;
    demo->ctx = kui_sdl::init(o);
    // Every test here needs the X11 window; a fallback driver would leave
    // the idle wait without events.
    if (demo->ctx && demo->ctx->window_layer != "x11") {
        ADD_FAILURE() << "not on an X11 display: " << SDL_GetCurrentVideoDriver();
        kui_sdl::fini(demo->ctx);
        demo->ctx = nullptr;
    }
    if (demo->ctx) kui::init_icons(demo->ctx->ui.get());
    return demo->ctx;
}

using kui_test::key;
using kui_test::mouse;
using kui_test::push_event;

TEST(Demo, BorderlessWindowHiddenUntilItsFirstFrame) {
    Demo demo;
    kui_sdl::Context* ctx = start(&demo);
    ASSERT_NE(ctx, nullptr);
    const Uint32 flags = SDL_GetWindowFlags(ctx->window);
    EXPECT_TRUE(flags & SDL_WINDOW_HIDDEN);
    EXPECT_TRUE(flags & SDL_WINDOW_BORDERLESS);
    EXPECT_TRUE(flags & SDL_WINDOW_OPENGL);
    EXPECT_EQ(ctx->window_layer, "x11");
    // Xvfb reports no DPI: 96 is used, so the window has its requested size.
    EXPECT_EQ(ctx->ui->io.window_size, (std::array<int32_t, 2>{900, 640}));
    EXPECT_EQ(ctx->ui->style.scale, 1.0);
    demo.script = [](kui_sdl::Context* c, int64_t f) {
        if (f == 2) c->quit = true;
    };
    kui_sdl::run(ctx);
    EXPECT_TRUE(demo.hidden_in_first_post_frame);
    EXPECT_TRUE(demo.shown_in_second_frame);
    EXPECT_EQ(demo.frame, 3);
    kui_sdl::fini(ctx);
}

// The screen is 1280 x 1024: a window asked for larger opens inside it
// instead of hanging over its edges.
TEST(Demo, AWindowLargerThanTheScreenOpensInsideIt) {
    Demo demo;
    kui_sdl::Context* ctx = start(&demo, {1700, 1100});
    ASSERT_NE(ctx, nullptr);
    demo.script = [](kui_sdl::Context* c, int64_t f) {
        if (f == 2) c->quit = true;
    };
    kui_sdl::run(ctx);
    int x = -1, y = -1, w = 0, h = 0;
    SDL_GetWindowPosition(ctx->window, &x, &y);
    SDL_GetWindowSize(ctx->window, &w, &h);
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(x + w, 1280);
    EXPECT_LE(y + h, 1024);
    EXPECT_EQ(ctx->ui->io.window_size, (std::array<int32_t, 2>{w, h}));
    kui_sdl::fini(ctx);
}

TEST(Demo, SdlEventsReachTheInputRecord) {
    Demo demo;
    kui_sdl::Context* ctx = start(&demo);
    ASSERT_NE(ctx, nullptr);
    struct Seen {
        kui::Key_Stroke stroke;
        kui::Modifiers modifiers = 0;
        int64_t clicks = 0;
        std::array<int32_t, 2> steps{}, scroll{}, shift_scroll{};
        bool quit_command = false;
    } seen;
    demo.script = [&](kui_sdl::Context* c, int64_t f) {
        kui::Io& io = c->ui->io;
        switch (f) {
            case 1: key(SDL_KEYDOWN, SDLK_LSHIFT); key(SDL_KEYDOWN, SDLK_a); break;
            case 2:
                seen.stroke = io.pressed_key_stroke;
                seen.modifiers = io.modifiers;
                key(SDL_KEYUP, SDLK_a);
                key(SDL_KEYUP, SDLK_LSHIFT);
                mouse(SDL_MOUSEBUTTONDOWN, 100, 100);
                mouse(SDL_MOUSEBUTTONUP, 100, 100);
                break;
            case 3: mouse(SDL_MOUSEBUTTONDOWN, 101, 100); mouse(SDL_MOUSEBUTTONUP, 101, 100); break;
            case 4: {
                seen.clicks = io.click_count;
                SDL_Event e{};
                e.type = SDL_MOUSEWHEEL;
                e.wheel.y = 1;
                e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
                push_event(e);
                break;
            }
            case 5: {
                seen.steps = io.scroll_steps;
                seen.scroll = io.scroll_delta;
                key(SDL_KEYDOWN, SDLK_RSHIFT);
                SDL_Event e{};
                e.type = SDL_MOUSEWHEEL;
                e.wheel.y = 1;
                push_event(e);
                break;
            }
            case 6: {
                seen.shift_scroll = io.scroll_delta;
                SDL_Event q{};
                q.type = SDL_QUIT;
                push_event(q);
                break;
            }
            case 7: seen.quit_command = kui::command_triggered(c->ui.get(), "quit"); c->quit = true; break;
            default: break;
        }
    };
    kui_sdl::run(ctx);
    EXPECT_EQ(seen.stroke, (kui::Key_Stroke{kui::bit(kui::Modifier_Key::Shift), kui::Key::A}));
    EXPECT_EQ(seen.modifiers, kui::bit(kui::Modifier_Key::Shift));
    EXPECT_EQ(seen.clicks, 2);
    EXPECT_EQ(seen.steps[1], 1);
    EXPECT_EQ(seen.scroll[1], 40);
    EXPECT_EQ(seen.shift_scroll, (std::array<int32_t, 2>{40, 0}));
    EXPECT_TRUE(seen.quit_command);
    kui_sdl::fini(ctx);
}

// The idle wait asks the keep-running callback every few milliseconds while
// it blocks: the callback tells the test that the loop now waits.
bool note_idle_wait(kui_sdl::Context* c, void* user) {
    static_cast<Demo*>(user)->idle_waits_seen = c->idle_waits;
    return false;
}

TEST(Demo, IdlesAfterFiveSecondsWithoutInputAndWakesOnInput) {
    Demo demo;
    kui_sdl::Context* ctx = start(&demo, {800, 600});
    ASSERT_NE(ctx, nullptr);
    ctx->keep_running = note_idle_wait;
    SDL_ShowWindow(ctx->window);
    auto since = [](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };
    // The input comes from another thread half a second after the loop began
    // to wait, however late a loaded machine lets it get there. Should a step
    // wait that must not, a second input after a minute ends the wait, so
    // the test fails instead of hanging.
    constexpr double HANG_GUARD = 60;
    std::atomic<bool> woke{false}, done{false};
    std::thread waker([&] {
        const auto t0 = std::chrono::steady_clock::now();
        while (demo.idle_waits_seen.load() == 0 && !done.load() && since(t0) < HANG_GUARD)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done.load()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        mouse(SDL_MOUSEMOTION, 10, 10);
        woke = true;
        const auto t1 = std::chrono::steady_clock::now();
        while (!done.load() && since(t1) < HANG_GUARD) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done.load()) mouse(SDL_MOUSEMOTION, 20, 20);
    });
    // A failed assertion below leaves the test with the thread ended.
    struct Joiner {
        std::atomic<bool>& done;
        std::thread& thread;
        ~Joiner() {
            done = true;
            if (thread.joinable()) thread.join();
        }
    } joiner{done, waker};
    double activity = 0, idle_began = 0, idle_step = 0;
    const auto t0 = std::chrono::steady_clock::now();
    while (ctx->idle_waits == 0 && since(t0) < HANG_GUARD) {
        const double begin = kui::wall_clock_seconds();
        const auto before = std::chrono::steady_clock::now();
        ASSERT_TRUE(kui_sdl::step(ctx));
        if (ctx->idle_waits == 0) {
            activity = ctx->last_activity_time;
        } else {
            idle_began = begin;
            idle_step = since(before);
        }
    }
    ASSERT_EQ(ctx->idle_waits, 1);
    // Frames ran until five seconds after the last activity (a late frame on
    // a loaded machine only delays the wait); then one step waited for the
    // input instead of drawing on.
    EXPECT_GE(idle_began - activity, 4.9);
    EXPECT_LT(idle_began - activity, 5.0 + HANG_GUARD / 2);
    EXPECT_GE(idle_step, 0.5);
    EXPECT_TRUE(woke);
    // Woken: the input reaches the next frame, which does not wait.
    ASSERT_TRUE(kui_sdl::step(ctx));
    done = true;
    waker.join();
    EXPECT_EQ(ctx->ui->io.mouse_pos, (std::array<int32_t, 2>{10, 10}));
    EXPECT_EQ(ctx->idle_waits, 1);
    kui_sdl::fini(ctx);
}

// A frame that asks to quit after five idle seconds ends the step at once:
// the loop does not wait for input that may never come.
TEST(Demo, AQuitAskedByAnIdleFrameEndsTheStepWithoutWaiting) {
    Demo demo;
    kui_sdl::Context* ctx = start(&demo, {800, 600});
    ASSERT_NE(ctx, nullptr);
    ASSERT_TRUE(kui_sdl::step(ctx));
    demo.script = [](kui_sdl::Context* c, int64_t) { c->quit = true; };
    // Should the step wait after all, input after a minute ends it and the
    // test fails instead of hanging.
    std::atomic<bool> done{false};
    std::thread guard([&] {
        const auto t0 = std::chrono::steady_clock::now();
        while (!done.load() && std::chrono::steady_clock::now() - t0 < std::chrono::seconds(60))
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!done.load()) mouse(SDL_MOUSEMOTION, 30, 30);
    });
    ctx->last_activity_time = kui::wall_clock_seconds() - 10;
    kui_sdl::step(ctx);
    done = true;
    guard.join();
    EXPECT_TRUE(ctx->quit);
    EXPECT_EQ(ctx->idle_waits, 0);
    kui_sdl::fini(ctx);
}

TEST(Demo, ScreenshotShowsTheBackgroundRectanglesAndText) {
    Demo demo;
    kui_sdl::Context* ctx = start(&demo);
    ASSERT_NE(ctx, nullptr);
    kui_test::Shot shot;
    demo.after_frame = [&](kui_sdl::Context* c, int64_t f) {
        if (f == 3) {
            shot = kui_test::shoot(c);
            c->quit = true;
        }
    };
    kui_sdl::run(ctx);
    ASSERT_FALSE(shot.rgb.empty());
    kui_test::write_png(KUI_DEMO_SCREENSHOT, shot);
    const int w = shot.w, h = shot.h;
    auto at = [&](int x, int y) { return shot.at(x, y); };
    EXPECT_EQ(at(5, 5), (std::array<int, 3>{0x25, 0x28, 0x29}));
    EXPECT_EQ(at(w - 5, h - 5), (std::array<int, 3>{0x25, 0x28, 0x29}));
    EXPECT_EQ(at(100, 80), (std::array<int, 3>{220, 40, 40}));
    EXPECT_EQ(at(260, 80), (std::array<int, 3>{40, 200, 80}));
    // The outline with no round corner is a square frame: its corner pixel is
    // drawn, its inside is background.
    EXPECT_EQ(at(360, 40), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(at(420, 80), (std::array<int, 3>{0x25, 0x28, 0x29}));
    // Text: bright glyph pixels in the line's box, background around it.
    int bright = 0;
    for (int y = 145; y < 175; y++)
        for (int x = 40; x < 260; x++)
            if (at(x, y)[0] > 0xc0) bright++;
    EXPECT_GT(bright, 200);
    EXPECT_EQ(at(40, 190), (std::array<int, 3>{0x25, 0x28, 0x29}));
    kui_sdl::fini(ctx);
}

TEST(Demo, DebugVariablesWindowEditsANumberAndAString) {
    Demo demo;
    kui_sdl::Context* ctx = start(&demo);
    ASSERT_NE(ctx, nullptr);
    // Rows of the window at (200, 200): editors from x 340, rows at y 244,
    // 274 and 304 (Speed, Count, Name) below the title and the content padding.
    demo.script = [&](kui_sdl::Context* c, int64_t f) {
        switch (f) {
        case 1: mouse(SDL_MOUSEMOTION, 350, 252); break;
        case 3: mouse(SDL_MOUSEBUTTONDOWN, 350, 252); break;
        case 4: mouse(SDL_MOUSEMOTION, 380, 252); break;
        case 5:
            mouse(SDL_MOUSEBUTTONUP, 380, 252);
            mouse(SDL_MOUSEMOTION, 350, 312);
            break;
        case 7:
            mouse(SDL_MOUSEBUTTONDOWN, 350, 312);
            mouse(SDL_MOUSEBUTTONUP, 350, 312);
            break;
        // The click selected the whole name; End puts the caret after it.
        case 8:
            key(SDL_KEYDOWN, SDLK_END);
            key(SDL_KEYUP, SDLK_END);
            break;
        case 9: kui_test::text_input("ing"); break;
        case 10: key(SDL_KEYDOWN, SDLK_BACKSPACE); break;
        case 11: c->quit = true; break;
        default: break;
        }
    };
    kui_sdl::run(ctx);
    EXPECT_DOUBLE_EQ(demo.speed, 31.5);
    EXPECT_EQ(demo.count, 7);
    EXPECT_EQ(demo.name, "smokein");
    kui_sdl::fini(ctx);
}

// The desktop click capture, driven by the X server's test extension from
// another connection: a left press and release anywhere complete it; a key
// cancels it.
TEST(Demo, GlobalClickCaptureTakesOneDesktopClickOrACancel) {
    Demo demo;
    kui_sdl::Context* ctx = start(&demo);
    ASSERT_NE(ctx, nullptr);
    auto fake = [](bool click) {
        Display* d = XOpenDisplay(nullptr);
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        if (click) {
            XTestFakeMotionEvent(d, -1, 500, 400, 0);
            XTestFakeButtonEvent(d, 1, True, 0);
            XTestFakeMotionEvent(d, -1, 520, 410, 0);
            XTestFakeButtonEvent(d, 1, False, 0);
        } else {
            const KeyCode escape = XKeysymToKeycode(d, XK_Escape);
            XTestFakeKeyEvent(d, escape, True, 0);
            XTestFakeKeyEvent(d, escape, False, 0);
        }
        XFlush(d);
        XCloseDisplay(d);
    };
    kui::Io& io = ctx->ui->io;
    std::thread clicker(fake, true);
    const kui::Global_Click_Result click = io.capture_global_click(io.udata);
    clicker.join();
    EXPECT_TRUE(click.complete);
    EXPECT_EQ(click.pressed, (std::array<int32_t, 2>{500, 400}));
    EXPECT_EQ(click.released, (std::array<int32_t, 2>{520, 410}));

    std::thread canceller(fake, false);
    const kui::Global_Click_Result cancelled = io.capture_global_click(io.udata);
    canceller.join();
    EXPECT_FALSE(cancelled.complete);
    kui_sdl::fini(ctx);
}

TEST(Demo, ClipboardAndPointerWarpThroughTheInputRecord) {
    Demo demo;
    kui_sdl::Context* ctx = start(&demo);
    ASSERT_NE(ctx, nullptr);
    kui::Io& io = ctx->ui->io;
    io.set_clipboard(io.udata, "kui clipboard text");
    EXPECT_EQ(io.get_clipboard(io.udata), "kui clipboard text");
    SDL_ShowWindow(ctx->window);
    ASSERT_TRUE(kui_sdl::step(ctx));
    EXPECT_TRUE(io.set_mouse_pos(io.udata, {123, 77}));
    // The X server moves the pointer in its own time: up to some ten seconds.
    for (int i = 0; i < 500 && io.mouse_pos != std::array<int32_t, 2>{123, 77}; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_TRUE(kui_sdl::step(ctx));
    }
    EXPECT_EQ(io.mouse_pos, (std::array<int32_t, 2>{123, 77}));
    kui_sdl::fini(ctx);
}

}  // namespace
