// The profiler window on a real window under Xvfb with the simulator and the
// small project, driven by pointer events through the X server: the
// profiler's command opens it; paused, it shows the simulator's passes in the GPU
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
#include "kui/kprofiler/profiler.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/ui_nodes.h"
#include "cindrova2/renderer/renderer.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/ui/ui_profiler.h"
#include "cindrova2/viewport/viewport_render.h"
#include "kui/shortcuts.h"
#include "kui/windows.h"

#include "kui/tests/window_shot.h"
#include <X11/extensions/XTest.h>
#include "cindrova2/ui/tests/simulator_window_fixture.h"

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
    ui_display::app_frame_update(ui);
}

struct Profiler_Display : ui_display::Simulator_Window {
    fs::path previous_cwd;

    // A small viewport: the software renderer takes its time.
    static void SetUpTestSuite() { open_window({1200, 760}, "cindrova profiler", app_frame, {640, 360}); }
    static void TearDownTestSuite() {
        kp::fini_global_state();
        close_window();
    }

    void SetUp() override {
        start("profiler_display_test");
        if (HasFatalFailure()) return;
        // The export's default name is relative: it lands in the working folder.
        previous_cwd = fs::current_path();
        fs::current_path(dir);
        open_project(CINDROVA_SMALL_PROJECT_PATH);
        if (HasFatalFailure()) return;
        cm::app().current->playing = true;
        kp::init_global_state();
        kui_test::show_window(window, 3, 6);
    }
    void TearDown() override {
        fs::current_path(previous_cwd);
        stop();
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
        click_window(px, py, 1, [&](int n) { frames(n); });
    }
    // Frames until the text shows (a loaded machine delivers the pointer late).
    bool wait_for_text(std::string_view text, int limit = 6) {
        kui::Rect r;
        for (int i = 0; i < limit && !find_text(text, &r); i++) frame();
        return find_text(text, &r);
    }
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
    kui::Rect r;
    frames(1);
    // The profiler's command, as the command palette performs it.
    kui::perform_shortcut(ui, "toggle-profiler");
    ASSERT_TRUE(wait_for_text("Viewing Frame Offset", 30));
    const kui::Window* w = kui::get_window_by_id(ui, kui::get_id(ui, "Profiler"), kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(w->open);
    // A few frames more than the view stays behind the newest one.
    frames(4);
    ASSERT_TRUE(click_text("Pause"));
    EXPECT_TRUE(wait_for_text("Resume"));
    // The CPU graph folded away, the GPU graph comes up with its total (shown while paused).
    ASSERT_TRUE(click_text("CPU"));
    ASSERT_TRUE(wait_for_text("GPU"));
    find_text("GPU", &r);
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
    EXPECT_TRUE(wait_for_text("Export to JSON Success"));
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
    ASSERT_TRUE(click_text("OK"));  // the dialog is modal

    // The debug panel's GPU statistics of the simulated volume.
    (*cm::app().config.store).debug = true;
    kui::perform_shortcut(ui, "toggle-debug");
    ASSERT_TRUE(wait_for_text("Undo/Redo"));
    kui::Rect undo_header;
    find_text("Undo/Redo", &undo_header);
    // The panel's "Simulation" header, not the menu's.
    kui::Rect section;
    for (const kui::Lookup_Item& it : ui->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Text && it.str == "Simulation" && std::abs(it.rect.x - undo_header.x) < 4)
            section = it.rect;
    ASSERT_GT(section.w, 0);
    click_at(section.x + section.w / 2, section.y + section.h / 2);
    ASSERT_TRUE(wait_for_text("Stats"));
    ASSERT_TRUE(click_text("Stats"));
    const auto line_with = [&](std::string_view part) {
        for (const kui::Lookup_Item& it : ui->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.str.find(part) != std::string::npos) return it.str;
        return std::string();
    };
    for (int i = 0; i < 4 && line_with("Bounds: [").empty(); i++) frame();
    // The Simulation section's rows above the statistics push their last
    // lines below the panel's edge: the wheel over the panel brings them up.
    kui::Rect stats_header;
    find_text("Stats", &stats_header);
    for (int i = 0; i < 12 && line_with("Location: [").empty(); i++) {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(window->window, &wx, &wy);
        XTestFakeMotionEvent(x_display, -1, wx + stats_header.x + stats_header.w / 2, wy + stats_header.y, 0);
        XTestFakeButtonEvent(x_display, 5, True, 0);
        XTestFakeButtonEvent(x_display, 5, False, 0);
        XSync(x_display, False);
        SDL_Delay(10);
        frames(2);
    }
    const std::string temperature = line_with("  Temperature");
    ASSERT_FALSE(temperature.empty());
    EXPECT_GT(std::stod(temperature), 0.0) << temperature;  // the flame is hot
    EXPECT_FALSE(line_with("  Velocity X").empty());
    EXPECT_FALSE(line_with("Location: [").empty());
    kui_test::write_png((fs::path(CINDROVA_BUILD_FOLDER) / "debug_panel_stats.png").string().c_str(),
                        kui_test::shoot(window));
}

}  // namespace
