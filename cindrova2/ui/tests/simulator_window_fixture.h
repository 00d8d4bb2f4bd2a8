#pragma once
// The main window with the simulator on a real window under Xvfb, the test
// stepping its frames itself (the export window and profiler display tests):
// the window and the simulator with its viewport are made once per suite;
// each test gets the assets in memory, a fresh folder, the application state
// with the default panel layout, and the project it names copied there and
// opened. Include it after "kui/tests/window_shot.h" (the X11 headers' macros).
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/allocator.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/export/export.h"
#include "cindrova2/export/tests/export_fixture.h"
#include "cindrova2/frame.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/ui_nodes.h"
#include "cindrova2/renderer/renderer.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/tests/x_pointer.h"
#include "cindrova2/ui/ui_export.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/viewport/viewport_render.h"
#include "kui/windows.h"

namespace ui_display {

// The application's per-frame update, as the main loop calls it after the window's frame.
inline void app_frame_update(kui::Context* ui) {
    cindrova2::Frame_Input in;
    in.current_time = ui->current_time;
    in.current_frame = ui->current_frame;
    in.widget_active = ui->active_id != 0;
    in.last_input_time = ui->io.last_input_time;
    cindrova2::frame_update(in);
}

// The window's frame as the program's main loop draws it: the dialog, the
// export's progress, the home screen's thumbnails, the variation exporter,
// the main window and the global commands, then the per-frame update.
inline void main_loop_frame(kui_sdl::Context* ctx, void*) {
    kui::Context* ui = ctx->ui.get();
    ui->lookup.active = true;
    kui_dialog_box::dialog_box(ui, &cindrova2::app().dialog);
    cindrova2::ui_export_progress(ui);
    cindrova2::update_thumbnails(ui);
    cindrova2::variation_export_step();
    cindrova2::ui_main(ui, cindrova2::Platform_Window{ctx->window, false, nullptr});
    cindrova2::ui_global_commands(ui);
    cindrova2::run_global_commands(ui);
    app_frame_update(ui);
}

struct Simulator_Window : app_test::App_Test, kam_testing::Memory_Assets {
    static inline kui_sdl::Context* window = nullptr;
    static inline Display* x_display = nullptr;
    static inline std::array<int32_t, 2> viewport_size{};
    std::filesystem::path dir;
    kui::Context* ui = nullptr;

    // Once per suite: the window of that size and title whose frames
    // `frame` draws, and the simulator with a viewport of `viewport`.
    static void open_window(std::array<int, 2> size, const char* title, kui_sdl::Frame_Callback frame,
                            std::array<int32_t, 2> viewport) {
        const Stepped_Window w = open_stepped_window(kui_test::window_options(size, title, frame, nullptr));
        window = w.window;
        x_display = w.x;
        if (!window) return;
        (*cindrova2::app().run.loop).simulator = export_test::simulator();
        viewport_size = viewport;
        cindrova2::viewport_render_init(viewport[0], viewport[1]);
        renderer::overlay_init(&overlay::context(), {viewport[0], viewport[1]});
    }
    static void close_window() {
        renderer::overlay_fini(&overlay::context());
        cindrova2::viewport_render_fini();
        Stepped_Window w{window, x_display};
        close_stepped_window(&w);
        window = nullptr;
        x_display = nullptr;
    }

    // Per test, before its own state: the assets, the folder (named after
    // `name` and the process) and the application state.
    void start(const std::string& name) {
        App_Test::SetUp();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(x_display, nullptr);
        ASSERT_TRUE(start_assets());
        dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        ui = window->ui.get();
        cindrova2::App& a = cindrova2::app();
        a.kio = &files;
        a.ui = ui;
        a.viewport_render_target = {viewport_size[0], viewport_size[1]};
        *a.graphs.ui_nodes = cindrova2::init_ui_node_registry(&app_test::registry());
        *a.config.store = cindrova2::Preference_Store{};
        cindrova2::default_panel_layout(a.config.store->panel_tree);
        *a.window.main_window = cindrova2::Main_Window{};
        kui::fullscreen_panel = 0;
        a.run.loop->render_viewport = &cindrova2::render_viewport_frame;
    }
    // The project copied into the folder as "small.cindr" and opened.
    void open_project(const std::filesystem::path& project) {
        std::filesystem::copy_file(project, dir / "small.cindr");
        ASSERT_TRUE(cindrova2::open_project_internal((dir / "small.cindr").string()));
        ASSERT_NE(cindrova2::app().current, nullptr);
    }
    // Per test, after its own clean-up: the dialog, the state, the assets and the folder.
    void stop() {
        kui_dialog_box::fini(&cindrova2::app().dialog);
        App_Test::TearDown();
        cindrova2::app() = cindrova2::App{};
        stop_assets();
        std::filesystem::remove_all(dir);
    }

    // One iteration of the main loop: the UI step, then the simulation.
    void frame() {
        ASSERT_TRUE(kui_sdl::step(window));
        cindrova2::simulate_and_render(ui->current_time);
        base::temp_arena().reset();
    }
    void frames(int n) {
        for (int i = 0; i < n; i++) frame();
    }

    // The window's pixel through the X server: `settle` frames see the
    // pointer there before the press.
    template <typename Frames> void click_window(int px, int py, int settle, Frames frames) {
        click_at(window, x_display, px, py, settle, frames);
    }
    bool find_text(std::string_view text, kui::Rect* out) { return ui_display::find_text(ui, text, out); }
};

}  // namespace ui_display
