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

struct App_Window_Test : Project_Window_Test {
    const char* folder = "app_window_test";

    void SetUp() override { open_project_window(folder); }
    void TearDown() override { close_project_window(); }
    void step() override {
        begin_app_frame();
        draw_main_window();
        cindrova2::handle_project_commands();
        kui::end_frame(ctx);
    }
};

}  // namespace ui_test
