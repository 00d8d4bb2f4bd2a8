#pragma once
// The main window's tests on the default project: one application frame is
// the dialog, the main window, the commands and the project commands of the
// per-frame update.
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/project/project.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/tests/ui_fixture.h"
#include "cindrova2/ui/ui_main.h"
#include "kui/dialog_box/dialog_box.h"
#include "kui/windows.h"

namespace ui_test {

struct App_Window_Test : Window_Test {
    app_test::Exe_Folder exe;
    const char* folder = "app_window_test";

    void SetUp() override {
        Window_Test::SetUp();
        exe.up(folder);
        cindrova2::app().kio = &exe.ctx;
        *cindrova2::app().window.main_window = cindrova2::Main_Window{};
        *cindrova2::app().run.command_flags = cindrova2::Command_Flags{};
        kui::fullscreen_panel = 0;
        cindrova2::new_project(true);
        cindrova2::app().show_home_screen = false;
    }
    void TearDown() override {
        Window_Test::TearDown();
        exe.down();
    }
    void step() override {
        h->now += 1.0 / 60;
        ctx->lookup.active = true;
        kui::begin_frame(ctx, h->now);
        kui_renderer::reset_draw_list(ctx->renderer.draw_list);
        kui_dialog_box::dialog_box(ctx, &cindrova2::app().dialog);
        cindrova2::ui_main(ctx, cindrova2::Platform_Window{});
        cindrova2::ui_global_commands(ctx);
        cindrova2::run_global_commands(ctx);
        cindrova2::handle_project_commands();
        kui::end_frame(ctx);
    }
};

}  // namespace ui_test
