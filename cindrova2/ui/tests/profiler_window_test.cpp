// The profiler window driven frame by frame: opened from the Settings menu,
// the viewed frame behind the newest, paused and resumed, a zone focused by
// a click and left again with "Up Parent", and the frame exported as JSON
// that Python's json module reads back with the same zones.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include <stdlib.h>

#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/frame.h"
#include "kui/kprofiler/profiler.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/ui/tests/ui_fixture.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/ui/ui_profiler.h"
#include "kio/kio.h"
#include "kui/shortcuts.h"
#include "kui/tests/kui_fixture.h"
#include "kui/windows.h"

namespace {

namespace cm = cindrova2;
namespace kp = korvane_profiler;

struct Profiler_Window : ui_test::Project_Window_Test {
    int deep_zones = 0;

    void SetUp() override {
        open_project_window("profiler_window_test");
        kp::fini_global_state();
        kp::init_global_state();
        kp::global_state().flags = kp::Event_Recording;
        *cm::app().window.profiler_panel = cm::Profiler_Panel{};
    }
    void TearDown() override {
        kp::fini_global_state();
        kp::global_state().flags = 0;
        close_project_window();
    }
    // One frame of the application with a few zones of its own, then the
    // profiler's end of frame.
    void step() override {
        begin_app_frame();
        {
            const kp::Zone loop("Main Loop", CINDROVA_HERE);
            draw_main_window();
        }
        {
            // Long enough for its bars to be wide enough for their names.
            const kp::Zone sim("Simulator", CINDROVA_HERE);
            {
                const kp::Zone a("Sim: Advection", CINDROVA_HERE);
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
            }
            { const kp::Zone p("Sim: \"Pressure\" \\ Solve", CINDROVA_HERE); }
            for (int i = 0; i < deep_zones; i++) kp::begin_block("Level", kp::location_of(CINDROVA_HERE));
            for (int i = 0; i < deep_zones; i++) kp::end_block("Level", kp::location_of(CINDROVA_HERE));
        }
        kui::end_frame(ctx);
        kp::finish_frame();
    }
    kui::Window* profiler_window() const {
        return kui::get_window_by_id(ctx, kui::get_id(ctx, "Profiler"), kui::Widget_Flag::No_Create);
    }
    // The profiler's command, as the command palette performs it (it has
    // no key and no menu entry).
    void open_by_command() {
        for (int i = 0; i < 3; i++) step();
        kui::perform_shortcut(ctx, "toggle-profiler");
        for (int i = 0; i < 8; i++) step();
    }
};

// The main window's panels each have a zone of their own inside "UI: Main",
// so that the profiler breaks the UI frame down by panel.
TEST_F(Profiler_Window, TheMainWindowsPanelsAreZonesInsideTheMainZone) {
    for (int i = 0; i < 4; i++) step();
    const kp::Frame_Ring& ring = kp::global_state().ring;
    const kp::Profile_Frame& frame = ring.frames[ring.last_complete];
    ASSERT_NE(frame.roots, nullptr);
    const std::function<const kp::Profile_Node*(const kp::Profile_Node*, std::string_view)> find =
        [&](const kp::Profile_Node* n, std::string_view name) -> const kp::Profile_Node* {
        for (const kp::Profile_Node* c = n->first_child; c; c = c->next) {
            if (c->event.name == name) return c;
            if (const kp::Profile_Node* d = find(c, name)) return d;
        }
        return nullptr;
    };
    const kp::Profile_Node* main = find(&frame.roots->node, "UI: Main");
    ASSERT_NE(main, nullptr);
    for (std::string_view zone : {"UI: Graph", "UI: Parameters Section", "UI: Timeline", "UI: Viewport"}) {
        const kp::Profile_Node* n = find(main, zone);
        ASSERT_NE(n, nullptr) << zone;
        EXPECT_GT(n->end, 0) << zone;
        EXPECT_LE(n->cpu_duration, main->cpu_duration) << zone;
    }
}

TEST_F(Profiler_Window, OpensByItsCommandAndShowsTheFrameItsOffsetNames) {
    step();
    EXPECT_FALSE(kp::part_gpu_times()) << "the parts of passes are timed on the GPU only while the window shows them";
    open_by_command();
    const kui::Window* w = profiler_window();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->open);
    EXPECT_TRUE(kp::part_gpu_times());
    for (const char* s :
         {"Frame", "Elapsed (CPU)", "OpenGL Timestamp Query Used", "Viewing Frame Offset", "Export Frame to JSON (GPU)",
          "Export Frame to JSON (CPU+GPU)", "Pause", "CPU", "GPU", "Simulator", "Sim: Advection"})
        EXPECT_TRUE(shown(s)) << s;
    EXPECT_FALSE(shown("Reset")) << "no zone is focused";
    // The offset starts at 0, the newest complete frame, and takes any count
    // back: the view steps back as far as the ring keeps frames.
    EXPECT_EQ(kp::global_state().viewing_frame_offset, 0u);
    const kp::Frame_Ring& ring = kp::global_state().ring;
    EXPECT_EQ(kp::viewed_frame()->index, ring.frames[ring.shown].index);
    for (const uint32_t offset : {3u, 90u, 0u}) {
        kp::global_state().viewing_frame_offset = offset;
        step();
        EXPECT_EQ(kp::global_state().viewing_frame_offset, offset);
        const int64_t kept = ring.frames[ring.shown].index - ring.frames[ring.tail].index;
        EXPECT_EQ(kp::viewed_frame()->index, ring.frames[ring.shown].index - std::min<int64_t>(offset, kept)) << offset;
    }
    // "toggle-profiler" closes it again.
    kui::perform_shortcut(ctx, "toggle-profiler");
    step();
    step();
    EXPECT_FALSE(profiler_window()->open);
    EXPECT_FALSE(shown("Elapsed (CPU)"));
    EXPECT_FALSE(kp::part_gpu_times());
}

// A deep tree of zones leaves room for the GPU graph below the CPU graph.
TEST_F(Profiler_Window, TheGpuGraphFollowsADeepCpuGraph) {
    deep_zones = 8;
    open_by_command();
    profiler_window()->rect = {0, 0, 1280, 720};
    for (int i = 0; i < 3; i++) step();
    const kui::Rect cpu = text("CPU"), gpu = text("GPU");
    ASSERT_GE(cpu.x, 0);
    ASSERT_GE(gpu.x, 0);
    EXPECT_GT(gpu.y, cpu.y + 8 * cpu.h);
}

TEST_F(Profiler_Window, PauseKeepsTheViewedFrameUntilResumed) {
    open_by_command();
    click("Pause");
    EXPECT_TRUE(kp::global_state().flags.load() & kp::Paused);
    EXPECT_TRUE(shown("Resume"));
    const int64_t viewed = kp::viewed_frame()->index;
    for (int i = 0; i < 5; i++) step();
    EXPECT_EQ(kp::viewed_frame()->index, viewed);
    EXPECT_TRUE(kp::global_state().flags.load() & kp::Event_Recording) << "recording goes on";
    click("Resume");
    EXPECT_FALSE(kp::global_state().flags.load() & kp::Paused);
    for (int i = 0; i < 3; i++) step();
    EXPECT_GT(kp::viewed_frame()->index, viewed);
}

TEST_F(Profiler_Window, AClickedZoneIsFocusedAndUpParentClimbsBackToTheFrame) {
    open_by_command();
    // Paused, the bars stay where they are while the pointer goes to one.
    click("Pause");
    click("Sim: Advection");
    cm::Profiler_Panel& panel = *cm::app().window.profiler_panel;
    ASSERT_NE(panel.selected, 0u);
    EXPECT_EQ(panel.selected_mode, kp::Zone_Kind::Cpu);
    ASSERT_TRUE(panel.id_map.contains(panel.selected));
    EXPECT_EQ(panel.id_map.at(panel.selected)->event.name, "Sim: Advection");
    EXPECT_TRUE(shown("Reset"));
    EXPECT_FALSE(shown("Simulator")) << "only the focused zone's subtree";
    // The id of a zone is the same in every frame: the focus stays as frames go by.
    kp::global_state().flags &= uint8_t(~kp::Paused);
    for (int i = 0; i < 3; i++) step();
    ASSERT_TRUE(panel.id_map.contains(panel.selected));
    kui::perform_shortcut(ctx, "ui-profiler-up-parent");
    step();
    EXPECT_EQ(panel.id_map.at(panel.selected)->event.name, "Simulator");
    kui::perform_shortcut(ctx, "ui-profiler-up-parent");
    step();
    EXPECT_EQ(panel.selected, 0u) << "above a top-level zone: the whole frame";
    step();
    EXPECT_TRUE(shown("Simulator"));
    // "Reset" drops a focus at once.
    kp::global_state().flags |= kp::Paused;
    step();
    click("Sim: Advection");
    click("Reset");
    EXPECT_EQ(panel.selected, 0u);
}

// The rows lie inset by the horizontal padding (the zone area's background
// still starts at the window's edge), and "Reset", shown while a zone is
// focused, has no fill of its own but a rounded outline in the dim colour.
TEST_F(Profiler_Window, RowsAreInsetAndResetIsAnOutlinedButton) {
    open_by_command();
    click("Pause");
    click("Sim: Advection");
    ASSERT_TRUE(shown("Reset"));
    step();
    const kui::Style& st = ctx->style;
    const int32_t pad = st.size(kui::Size_Id::Padding_X);
    const std::vector<kui_test::Prim> prims = kui_test::drawn_prims(ctx);
    const kui_test::Prim* background = nullptr;
    for (const kui_test::Prim& p : prims)
        if (p.kind == kui_renderer::Prim_Kind::Rect &&
            p.u32(16) == kui_renderer::color_word(st.color(kui::Color_Id::Background2)) && p.f32(12) >= float(1 << 20))
            background = &p;
    ASSERT_NE(background, nullptr);
    // A label's text sits one padding inside its cell, the cell one padding
    // inside the window's body.
    for (const char* label : {"Frame", "Viewing Frame Offset", "Elapsed (CPU)"})
        EXPECT_EQ(float(text(label).x), background->f32(0) + float(2 * pad)) << label;
    const kui::Rect reset = text("Reset");
    int outlines = 0;
    for (const kui_test::Prim& p : prims) {
        const float x = p.f32(0), y = p.f32(4), w = p.f32(8), h = p.f32(12);
        if (x > reset.x || y > reset.y || x + w < reset.x + reset.w || y + h < reset.y + reset.h || w > 150) continue;
        if (p.kind == kui_renderer::Prim_Kind::Rect_Rounded_Outline &&
            p.u32(16) == kui_renderer::color_word(st.color(kui::Color_Id::Dimmer)))
            outlines++;
        // No opaque fill under the label.
        if (p.kind == kui_renderer::Prim_Kind::Rect || p.kind == kui_renderer::Prim_Kind::Rect_Rounded) {
            EXPECT_EQ(p.u32(16) >> 24, 0u) << x << "," << y;
        }
    }
    EXPECT_EQ(outlines, 1);
}

// Resting on a bar opens its tooltip (the toolkit keeps tooltips out of the
// lookup list: the window is what can be seen here).
TEST_F(Profiler_Window, ABarShowsItsTooltipWhenThePointerRestsOnIt) {
    open_by_command();
    click("Pause");
    const auto tooltip_open = [&] {
        for (const auto& [id, w] : ctx->window_state)
            if (w->z_index == kui::tooltip_z_index && w->open && ctx->current_frame - w->last_frame <= 1) return true;
        return false;
    };
    const kui::Rect bar = text("Sim: Advection");
    ASSERT_GE(bar.x, 0);
    h->move(bar.x + bar.w / 2, bar.y + bar.h / 2);
    step();
    EXPECT_FALSE(tooltip_open()) << "not at once";
    for (int i = 0; i < 40; i++) step();
    EXPECT_TRUE(tooltip_open());
}

// In the GPU graph "Up Parent" goes to the nearest GPU ancestor.
TEST_F(Profiler_Window, UpParentInTheGpuGraphSkipsCpuZones) {
    kp::Profile_Root root;
    kp::Profile_Node gpu_top, cpu_mid, gpu_leaf;
    gpu_top.kind = gpu_leaf.kind = kp::Zone_Kind::Gpu;
    gpu_top.id = 11, cpu_mid.id = 12, gpu_leaf.id = 13;
    gpu_top.parent = &root.node;
    cpu_mid.parent = &gpu_top;
    gpu_leaf.parent = &cpu_mid;
    cm::Profiler_Panel panel;
    panel.id_map = {{0, &root.node}, {11, &gpu_top}, {12, &cpu_mid}, {13, &gpu_leaf}};
    panel.selected = 13;
    panel.selected_mode = kp::Zone_Kind::Gpu;
    cm::profiler_up_parent(&panel);
    EXPECT_EQ(panel.selected, 11u);
    cm::profiler_up_parent(&panel);
    EXPECT_EQ(panel.selected, 0u);
    // In the CPU graph it is the parent itself.
    panel.selected = 13;
    panel.selected_mode = kp::Zone_Kind::Cpu;
    cm::profiler_up_parent(&panel);
    EXPECT_EQ(panel.selected, 12u);
    // A focus outside the viewed frame changes nothing.
    panel.selected = 99;
    cm::profiler_up_parent(&panel);
    EXPECT_EQ(panel.selected, 99u);
}

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

// The export writes the viewed frame; the JSON module reads it back with the
// same zones, children within their parents' times and the quoting intact.
TEST_F(Profiler_Window, TheJsonExportIsReadBackByPython) {
    open_by_command();
    // A folder of this run's own, so two copies of the suite do not share it.
    std::string tmpl = (std::filesystem::temp_directory_path() / "cindrova_profiler_export_XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    const std::filesystem::path dir = tmpl;
    const std::string path = (dir / "frame.json").string();
    std::string written;
    ASSERT_TRUE(
        cm::profiler_export_to_json(cm::app().kio, path, cm::PROFILER_EXPORT_CPU | cm::PROFILER_EXPORT_GPU, &written));
    EXPECT_EQ(written, path);
    const std::string check = CINDROVA_UI_TEST_DATA "/check_profile_json.py";
    const std::string out = run("python3 '" + check + "' '" + path + "' 2>&1");
    EXPECT_NE(out.find("threads 1"), std::string::npos) << out;
    EXPECT_NE(out.find("cpu Main Loop\n"), std::string::npos) << out;
    EXPECT_NE(out.find("cpu Simulator/Sim: Advection"), std::string::npos) << out;
    EXPECT_NE(out.find("cpu Simulator/Sim: \"Pressure\" \\ Solve"), std::string::npos) << out;
    EXPECT_NE(out.find("ok"), std::string::npos) << out;

    // The GPU-only export has no "cpu" trees.
    ASSERT_TRUE(cm::profiler_export_to_json(cm::app().kio, path, cm::PROFILER_EXPORT_GPU, &written));
    const std::string gpu_only = run("python3 '" + check + "' '" + path + "' 2>&1");
    EXPECT_EQ(gpu_only.find("cpu "), std::string::npos) << gpu_only;
    EXPECT_NE(gpu_only.find("ok"), std::string::npos) << gpu_only;

    // The window's button writes to the default name and says where.
    std::filesystem::remove_all(dir);
}

TEST_F(Profiler_Window, WithoutARecordedFrameNothingIsExported) {
    kp::fini_global_state();
    kp::init_global_state();
    std::string written = "left over";
    EXPECT_FALSE(cm::profiler_export_to_json(cm::app().kio, "", cm::PROFILER_EXPORT_GPU, &written));
    EXPECT_TRUE(written.empty());
}

// A frame recorded by two threads gives two thread objects.
TEST_F(Profiler_Window, EachThreadIsAnObjectOfItsOwn) {
    kp::Profile_Frame frame;
    kp::Profile_Thread t1, t2;
    t1.thread_id = 7, t2.thread_id = 9;
    kp::Profile_Root r1, r2;
    r1.thread = &t1, r2.thread = &t2;
    r2.next = &r1;
    frame.index = 3;
    frame.roots = &r2;
    const std::string text = cm::profiler_frame_json(frame, cm::PROFILER_EXPORT_GPU);
    EXPECT_NE(text.find("\t\t\t\"id\": 9,\n"), std::string::npos);
    EXPECT_NE(text.find("\t\t},\n\t\t{\n\t\t\t\"id\": 7,"), std::string::npos) << text;
    EXPECT_NE(text.find("\t\"threads\": [\n"), std::string::npos);
    EXPECT_EQ(text.find("\"cpu\""), std::string::npos);
}

}  // namespace
