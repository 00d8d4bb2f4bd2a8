// The profiler window on a real window under Xvfb with the simulator and the
// small project, driven by pointer events through the X server: Settings >
// Profiler opens it; paused, it shows the simulator's passes in the GPU
// graph with their GPU times (from timestamp queries read frames later), and
// "Export Frame to JSON (CPU+GPU)" writes the same zones, which Python's json
// module reads back with every zone's time within its parent's. The
// screenshot is left in the build folder.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "base/log.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/export/tests/export_fixture.h"
#include "cindrova2/frame.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/profiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/ui_nodes.h"
#include "cindrova2/renderer/renderer.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/ui/ui_profiler.h"
#include "cindrova2/viewport/viewport_render.h"
#include "kui/windows.h"

#include "kui/tests/window_shot.h"
#include <X11/extensions/XTest.h>
#include "cindrova2/ui/tests/x_pointer.h"

namespace {

namespace cm = cindrova2;
namespace kp = korvane_profiler;
namespace fs = std::filesystem;

void app_frame(kui_sdl::Context* ctx, void*) {
    kui::Context* ui = ctx->ui.get();
    ui->lookup.active = true;
    const kp::Zone zone("Main Loop", CINDROVA_HERE);
    kui_dialog_box::dialog_box(ui, &cm::app().dialog);
    cm::ui_main(ui, cm::Platform_Window{ctx->window, false, nullptr});
    cm::ui_global_commands(ui);
    cm::run_global_commands(ui);
    cm::Frame_Input in;
    in.current_time = ui->current_time;
    in.current_frame = ui->current_frame;
    in.widget_active = ui->active_id != 0;
    in.last_input_time = ui->io.last_input_time;
    cm::frame_update(in);
}

kui_sdl::Context* window = nullptr;
Display* x_display = nullptr;

struct Profiler_Display : app_test::App_Test, kam_testing::Memory_Assets {
    fs::path dir, previous_cwd;
    kui::Context* ui = nullptr;

    static void SetUpTestSuite() {
        const ui_display::Stepped_Window w = ui_display::open_stepped_window(
            kui_test::window_options({1200, 760}, "cindrova profiler", app_frame, nullptr));
        window = w.window;
        x_display = w.x;
        if (!window) return;
        (*cm::app().run.loop).simulator = export_test::simulator();
        // A small viewport: the software renderer takes its time.
        cm::viewport_render_init(640, 360);
        renderer::overlay_init(&overlay::context(), {640, 360});
    }
    static void TearDownTestSuite() {
        kp::fini_global_state();
        renderer::overlay_fini(&overlay::context());
        cm::viewport_render_fini();
        ui_display::Stepped_Window w{window, x_display};
        ui_display::close_stepped_window(&w);
        window = nullptr;
        x_display = nullptr;
    }

    void SetUp() override {
        App_Test::SetUp();
        ASSERT_NE(window, nullptr);
        ASSERT_NE(x_display, nullptr);
        ASSERT_TRUE(start_assets());
        // The export's default name is relative: it lands in the working folder.
        dir = fs::temp_directory_path() / ("profiler_display_test_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        previous_cwd = fs::current_path();
        fs::current_path(dir);
        ui = window->ui.get();
        cm::App& a = cm::app();
        a.kio = &files;
        a.ui = ui;
        a.viewport_render_target = {640, 360};
        (*a.graphs.ui_nodes) = cm::init_ui_node_registry(&app_test::registry());
        (*a.config.store) = cm::Preference_Store{};
        cm::default_panel_layout((*a.config.store).panel_tree);
        (*a.window.main_window) = cm::Main_Window{};
        kui::fullscreen_panel = 0;
        (*a.run.loop).render_viewport = &cm::render_viewport_frame;
        fs::copy_file(CINDROVA_SMALL_PROJECT_PATH, dir / "small.cindr");
        ASSERT_TRUE(cm::open_project_internal((dir / "small.cindr").string()));
        a.current->playing = true;
        kp::init_global_state();
        kui_test::show_window(window, 3, 6);
    }
    void TearDown() override {
        kui_dialog_box::fini(&cm::app().dialog);
        App_Test::TearDown();
        cm::app() = cm::App{};
        stop_assets();
        fs::current_path(previous_cwd);
        fs::remove_all(dir);
    }

    // One iteration of the main loop: the UI step, the simulation, the profiler's end of frame.
    void frame() {
        ASSERT_TRUE(kui_sdl::step(window));
        cm::simulate_and_render(ui->current_time);
        kp::finish_frame();
        base::temp_arena().reset();
    }
    void frames(int n) {
        for (int i = 0; i < n; i++) frame();
    }
    void click_at(int px, int py) {
        ui_display::click_at(window, x_display, px, py, 1, [&](int n) { frames(n); });
    }
    bool find_text(std::string_view text, kui::Rect* out) { return ui_display::find_text(ui, text, out); }
    bool click_text(std::string_view text) {
        kui::Rect r;
        if (!find_text(text, &r)) return false;
        click_at(r.x + r.w / 2, r.y + r.h / 2);
        return true;
    }
    // The GPU zones of the viewed frame with their GPU durations, by name.
    std::map<std::string, int64_t> gpu_zones() {
        std::map<std::string, int64_t> out;
        const std::function<void(kp::Profile_Node*)> walk = [&](kp::Profile_Node* n) {
            kp::resolve_gpu_time(n);
            if (n->kind == kp::Zone_Kind::Gpu) out[std::string(n->event.name)] += n->gpu_duration;
            for (kp::Profile_Node* c = n->first_child; c; c = c->next) walk(c);
        };
        for (kp::Profile_Root* r = kp::viewed_frame()->roots; r; r = r->next) walk(&r->node);
        return out;
    }
};

TEST_F(Profiler_Display, ShowsTheSimulatorsPassesWithTheirGpuTimesAndExportsThem) {
    frames(1);
    ASSERT_TRUE(click_text("Settings"));
    ASSERT_TRUE(click_text("Profiler"));
    const kui::Window* w = kui::get_window_by_id(ui, kui::get_id(ui, "Profiler"), kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->open);
    // A few frames more than the view stays behind the newest one.
    frames(4);
    ASSERT_TRUE(click_text("Pause"));
    kui::Rect r;
    EXPECT_TRUE(find_text("Resume", &r));
    // The CPU graph folded away, the GPU graph comes up with its total (shown while paused).
    ASSERT_TRUE(click_text("CPU"));
    ASSERT_TRUE(find_text("GPU", &r));
    bool total = false;
    for (const kui::Lookup_Item& it : ui->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Text && it.str.find(" ms    ID: ") != std::string::npos &&
            it.rect.y == r.y)
            total = true;
    EXPECT_TRUE(total);

    // The viewed frame holds the simulator's passes, timed on the GPU.
    const std::map<std::string, int64_t> gpu = gpu_zones();
    for (const char* pass : {"Simulator: Step", "Simulator: Render", "Sim: Advection", "Render UI"}) {
        ASSERT_TRUE(gpu.contains(pass)) << pass;
        EXPECT_GT(gpu.at(pass), 0) << pass;
    }
    // A pass's tooltip gives its GPU time and its mean over the frames seen.
    ASSERT_TRUE(find_text("Simulator: Render", &r));
    {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(window->window, &wx, &wy);
        XTestFakeMotionEvent(x_display, -1, wx + r.x + r.w / 2, wy + r.y + r.h / 2, 0);
        XFlush(x_display);
        for (int i = 0; i < 3; i++) {
            SDL_Delay(250);
            frame();
        }
        // Tooltips stay out of the lookup list: their window is what shows here.
        bool tooltip = false;
        for (const auto& [id, tw] : ui->window_state)
            if (tw->z_index == kui::tooltip_z_index && tw->open && ui->current_frame - tw->last_frame <= 1)
                tooltip = true;
        EXPECT_TRUE(tooltip);
    }
    const fs::path shot = fs::path(CINDROVA_BUILD_FOLDER) / "profiler_display.png";
    kui_test::write_png(shot.string().c_str(), kui_test::shoot(window));

    ASSERT_TRUE(click_text("Export Frame to JSON (CPU+GPU)"));
    frames(2);
    EXPECT_TRUE(find_text("Export to JSON Success", &r));
    std::vector<fs::path> written;
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with("profiler-cindrova-utms-")) written.push_back(e.path());
    ASSERT_EQ(written.size(), 1u);
    const std::string out = export_test::run_tool("python3 '" CINDROVA_UI_TEST_DATA "/check_profile_json.py' '" +
                                                  written[0].string() + "' 2>&1");
    EXPECT_NE(out.find("\nok\n"), std::string::npos) << out;
    for (const char* pass : {"Simulator: Step", "Sim: Advection"})
        EXPECT_NE(out.find(std::string("/") + pass + " "), std::string::npos) << pass << "\n" << out;
    EXPECT_EQ(out.find("/Simulator: Step 0.000\n"), std::string::npos) << out;
    kp::global_state().flags &= uint8_t(~kp::Paused);
}

}  // namespace
