#pragma once
// The main window's tests: a toolkit context with fonts on the null renderer
// as the application's UI, fresh preferences with the default panel layout,
// and what a frame drew, found by its text in the toolkit's lookup list (the
// context records it while lookup.active is set).
#include <memory>
#include <string_view>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/tests/app_fixture.h"
#include "kui/kui.h"
#include "cindrova2/ui/tests/drawn_text.h"
#include "kui/tests/kui_fixture.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/ui/ui_main.h"
#include "kui/windows.h"
#include <gtest/gtest.h>

namespace ui_test {

struct Window_Test : app_test::App_Test {
    std::unique_ptr<kui_test::Harness> h;
    kui::Context* ctx = nullptr;

    void SetUp() override {
        App_Test::SetUp();
        h = std::make_unique<kui_test::Harness>(kui::default_style(), true);
        ctx = h->ctx.get();
        ctx->io.window_size = {1280, 720};
        cindrova2::app().ui = ctx;
        *cindrova2::app().config.store = cindrova2::Preference_Store{};
        cindrova2::default_panel_layout(cindrova2::app().config.store->panel_tree);
    }
    void TearDown() override {
        cindrova2::app().ui = nullptr;
        h.reset();
        App_Test::TearDown();
        cindrova2::app() = cindrova2::App{};
    }
    // One frame of what the test draws.
    virtual void step() = 0;

    kui::Rect text(std::string_view s) const { return drawn_text(ctx, s); }
    bool shown(std::string_view s) const { return text(s).x >= 0; }
    bool shown_starting(std::string_view s) const { return drawn_starting(ctx, s); }
    kui::Rect text_start(std::string_view s) const { return drawn_text_start(ctx, s); }
    void click(std::string_view s) {
        const kui::Rect r = text_start(s);
        ASSERT_GE(r.x, 0) << s;
        click_at(r.x + r.w / 2, r.y + r.h / 2);
    }
    void click_at(int x, int y) {
        // The pointer arrives and rests a frame before the press.
        h->move(x, y);
        step();
        step();
        h->press(x, y);
        step();
        h->release(x, y);
        // A popup opened now takes its size in the next frame and shows its
        // content in the one after.
        for (int i = 0; i < 3; i++) step();
    }
};

// The main window of a new project (the home screen closed) in an exe
// folder of the test's name, frame by frame.
struct Project_Window_Test : Window_Test {
    app_test::Exe_Folder exe;

    void open_project_window(const char* folder) {
        Window_Test::SetUp();
        exe.up(folder);
        cindrova2::app().kio = &exe.ctx;
        *cindrova2::app().window.main_window = cindrova2::Main_Window{};
        *cindrova2::app().run.command_flags = cindrova2::Command_Flags{};
        kui::fullscreen_panel = 0;
        cindrova2::new_project(true);
        cindrova2::app().show_home_screen = false;
    }
    void close_project_window() {
        Window_Test::TearDown();
        exe.down();
    }
    void begin_app_frame() {
        h->now += 1.0 / 60;
        ctx->lookup.active = true;
        kui::begin_frame(ctx, h->now);
        kui_renderer::reset_draw_list(ctx->renderer.draw_list);
    }
    // The dialog, the main window and the commands its menus and buttons performed.
    void draw_main_window() {
        kui_dialog_box::dialog_box(ctx, &cindrova2::app().dialog);
        cindrova2::update_thumbnails(ctx);
        cindrova2::ui_main(ctx, cindrova2::Platform_Window{});
        cindrova2::ui_global_commands(ctx);
        cindrova2::run_global_commands(ctx);
    }
};

}  // namespace ui_test
