#pragma once
// The main window on a real window under Xvfb, driven by pointer and key
// events through the X server: a fresh "exe://" folder, fresh preferences
// with the default panel layout, the window of the frame callback, and the
// events, each followed by the frames that take it in.
#include <gtest/gtest.h>

#include <array>

#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/registry/ui_nodes.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/ui_main.h"
#include "kui/tests/window_shot.h"
#include "kui/windows.h"

// After the toolkit: X11 defines names such as Success.
#include <X11/extensions/XTest.h>

namespace ui_test {

// One frame of the application's window: the dialog box, the main window
// and the commands, with the lookup list on.
inline void main_window_frame(kui_sdl::Context* ctx, void*) {
    kui::Context* ui = ctx->ui.get();
    ui->lookup.active = true;
    kui_dialog_box::dialog_box(ui, &cindrova2::app().dialog);
    cindrova2::update_thumbnails(ui);
    cindrova2::ui_main(ui, cindrova2::Platform_Window{ctx->window, false, nullptr});
    cindrova2::ui_global_commands(ui);
    cindrova2::run_global_commands(ui);
}

struct Display_Test : app_test::App_Test {
    app_test::Exe_Folder exe;
    kui_sdl::Context* ctx = nullptr;
    kui::Context* ui = nullptr;
    Display* x = nullptr;

    // Opens the window (1280 x 720 unless given) whose frames the callback draws.
    void open_window(const char* name, kui_sdl::Frame_Callback frame, std::array<int32_t, 2> size = {1280, 720}) {
        exe.up(name);
        cindrova2::app().kio = &exe.ctx;
        *cindrova2::app().graphs.ui_nodes = cindrova2::init_ui_node_registry(&app_test::registry());
        *cindrova2::app().config.store = cindrova2::Preference_Store{};
        cindrova2::default_panel_layout(cindrova2::app().config.store->panel_tree);
        *cindrova2::app().window.main_window = cindrova2::Main_Window{};
        kui::fullscreen_panel = 0;
        kui_sdl::Init_Options options = kui_test::window_options(size, name, frame, nullptr);
        options.vsync = false;
        ctx = kui_sdl::init(options);
        ASSERT_NE(ctx, nullptr);
        ui = ctx->ui.get();
        cindrova2::app().ui = ui;
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        // A key held across slow frames (a loaded machine) must not repeat.
        XAutoRepeatOff(x);
        XSync(x, False);
    }
    void TearDown() override {
        if (x) XCloseDisplay(x);
        cindrova2::app().ui = nullptr;
        if (ctx) kui_sdl::fini(ctx);
        App_Test::TearDown();
        cindrova2::app() = cindrova2::App{};
        exe.down();
    }

    void steps(int n) { kui_test::steps(ctx, n); }
    // Pointer events at window positions.
    std::array<int, 2> origin() {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(ctx->window, &wx, &wy);
        return {wx, wy};
    }
    void motion(int px, int py) {
        const auto o = origin();
        XTestFakeMotionEvent(x, -1, o[0] + px, o[1] + py, 0);
        XSync(x, False);
        SDL_Delay(10);
        steps(1);
    }
    void button(unsigned b, bool down) {
        XTestFakeButtonEvent(x, b, down ? True : False, 0);
        XSync(x, False);
        SDL_Delay(10);
        steps(2);
    }
    void click(int px, int py) {
        motion(px, py);
        button(1, true);
        button(1, false);
        steps(2);
    }
    // A key pressed and released (an X key symbol such as XK_p).
    void key(unsigned long keysym) {
        const KeyCode code = XKeysymToKeycode(x, keysym);
        XTestFakeKeyEvent(x, code, True, 0);
        XSync(x, False);
        SDL_Delay(10);
        steps(2);
        XTestFakeKeyEvent(x, code, False, 0);
        XSync(x, False);
        SDL_Delay(10);
        steps(2);
    }
};

}  // namespace ui_test
