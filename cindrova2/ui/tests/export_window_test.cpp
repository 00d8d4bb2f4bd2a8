// Exporting from the window, on a real window under Xvfb with the simulator
// and the small project, driven by pointer events through the X server:
// File > Export... writes the same files as the command-line export of the
// project; a folder that holds the files asks before overwriting, and the
// progress window's Cancel stops the export with the files written so far
// kept and the export marked unfinished; the Render, Export and Debug tabs
// each show something other than the Scene tab; an export of two variations
// writes two sets of files that differ. Screenshots are left in the build
// folder.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/export/export.h"
#include "cindrova2/export/tests/export_fixture.h"
#include "cindrova2/frame.h"
#include "cindrova2/nodes/node_export_particles.h"
#include "cindrova2/nodes/node_export_vdb.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/ui_nodes.h"
#include "cindrova2/renderer/renderer.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/ui_export.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/viewport/export_preview.h"
#include "cindrova2/viewport/viewport_render.h"
#include "graph/automation.h"
#include "graph/parameter.h"
#include "cindrova2/overlay/overlay.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/windows.h"
#include "variation_exporter/variation_exporter.h"

#include "kui/tests/window_shot.h"
#include <X11/extensions/XTest.h>
#include "cindrova2/ui/tests/simulator_window_fixture.h"

extern char** environ;

namespace {

namespace cm = cindrova2;
namespace cs = cindrova_simulator;
namespace fs = std::filesystem;

// Every file under a folder, by its path below it.
std::set<std::string> files_under(const fs::path& root) {
    std::set<std::string> out;
    if (!fs::exists(root)) return out;
    for (const auto& e : fs::recursive_directory_iterator(root))
        if (e.is_regular_file()) out.insert(fs::relative(e.path(), root).string());
    return out;
}

std::string read_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The largest channel difference of two images of equal size (Python's
// imaging library as an independent reader); -1 when they cannot be compared.
int image_difference(const fs::path& a, const fs::path& b) {
    const std::string out = export_test::run_tool(
        "/usr/bin/python3 -c \"import sys\nfrom PIL import Image, ImageChops\n"
        "a = Image.open(sys.argv[1]).convert('RGBA'); b = Image.open(sys.argv[2]).convert('RGBA')\n"
        "print(max(m for _, m in ImageChops.difference(a, b).getextrema()) if a.size == b.size else -1)\" '" +
        a.string() + "' '" + b.string() + "' 2>&1");
    try {
        return std::stoi(out);
    } catch (...) {
        return -1;
    }
}

// A VDB file without its per-file UUID (36 characters after the 21-byte
// head), which differs between any two writes.
std::string vdb_without_uuid(const fs::path& p) {
    std::string bytes = read_bytes(p);
    if (bytes.size() > 57) bytes.erase(21, 36);
    return bytes;
}

// An Alembic archive without the time it was written (its "_ai_DateWritten"
// value), which two exports of the same frames never share.
std::string abc_without_date(const fs::path& p) {
    std::string bytes = read_bytes(p);
    const std::string key = "_ai_DateWritten=";
    const size_t at = bytes.find(key);
    const size_t end = at == std::string::npos ? at : bytes.find(';', at);
    if (end != std::string::npos) bytes.erase(at + key.size(), end - at - key.size());
    return bytes;
}

struct Export_Window : ui_display::Simulator_Window {
    static void SetUpTestSuite() {
        open_window({1600, 900}, "cindrova export", ui_display::main_loop_frame, {1920, 1080});
    }
    static void TearDownTestSuite() { close_window(); }

    void SetUp() override {
        start("export_window_test");
        if (HasFatalFailure()) return;
        cm::app().preferences.export_warn_on_overwrite = true;
        (*cm::app().exports.services).kam = &assets;
        (*cm::app().exports.services).sim = (*cm::app().run.loop).simulator;
        cm::Loop_State& loop = (*cm::app().run.loop);
        loop.export_running = [] { return cm::export_running(); };
        loop.export_progress = [] { return cm::export_progress(); };
        loop.export_failed = [] { return !cm::app().exports.last_finished; };
        loop.variation_running = [] { return cm::variation_export_running(); };
        loop.export_start = [](std::span<graph::Node* const> nodes, double now) {
            cm::export_init((*cm::app().exports.state), now, nodes, false);
            return cm::export_running();
        };
        loop.export_update = [](cs::Context* sim, double now) {
            cm::export_frame_update(sim, now, (*cm::app().run.loop).in_simulation_step);
        };
        cm::install_variation_exporter();
        open_project(CINDROVA_SMALL_PROJECT_2X2_PATH);
        if (HasFatalFailure()) return;
        // The window opens on the Export tab, which renders nothing, to keep
        // the software renderer's frames short.
        cm::app().current->viewport_tab = 2;
        kui_test::show_window(window, 3, 6);
    }
    void TearDown() override {
        if (cm::export_running()) cm::export_cancel();
        cm::export_preview_release(cm::app().viewport.export_preview.get());
        variation_exporter::state() = {};
        (*cm::app().exports.services) = {};
        stop();
    }

    std::array<int, 2> origin() {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(window->window, &wx, &wy);
        return {wx, wy};
    }
    void click_at(int px, int py) {
        click_window(px, py, 2, [&](int n) { frames(n); });
    }
    // The same within an area.
    bool find_text_in(std::string_view text, const kui::Rect& area, kui::Rect* out) {
        for (const kui::Lookup_Item& it : ui->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.str == text && it.rect.x >= area.x &&
                it.rect.y >= area.y && it.rect.x + it.rect.w <= area.x + area.w &&
                it.rect.y + it.rect.h <= area.y + area.h) {
                *out = it.rect;
                return true;
            }
        return false;
    }
    // Clicks the middle of a text of the window (within an area when one is
    // given); false when it is not shown.
    bool click_text(std::string_view text, const kui::Rect* area = nullptr) {
        kui::Rect r;
        if (area ? !find_text_in(text, *area, &r) : !find_text(text, &r)) return false;
        click_at(r.x + r.w / 2, r.y + r.h / 2);
        return true;
    }
    kui::Rect progress_window() {
        const kui::Window* w = kui::get_window_by_id(ui, kui::get_id(ui, "###Exporting..."), 0);
        return w && w->open ? w->rect : kui::Rect{0, 0, 0, 0};
    }
    void file_menu(std::string_view entry) {
        ASSERT_TRUE(click_text("File"));
        frames(2);
        ASSERT_TRUE(click_text(entry)) << entry;
    }
    // Frames until the export and any variation run have ended.
    void run_export_to_end(int limit = 4000) {
        for (int i = 0; i < limit && (cm::export_running() || cm::variation_export_running()); i++) frame();
        ASSERT_FALSE(cm::export_running());
        ASSERT_FALSE(cm::variation_export_running());
    }
    // Directories and names as the command-line export gives them.
    void export_into(const fs::path& root) {
        cm::select_export_nodes(cm::app().current->graph, cm::Export_Mode::All, root.string());
    }
    std::vector<graph::Node*> export_nodes() {
        std::vector<graph::Node*> out;
        for (graph::Node* n : cm::app().current->graph->nodes)
            if (n->info && n->info->exporter) out.push_back(n);
        return out;
    }

    // The command-line export of the same project into the folder.
    void command_line_export(const fs::path& into, std::string option = "--export-all") {
        const fs::path run = dir / "cli";
        fs::create_directories(run);
        const fs::path exe = run / "cindrova2";
        std::error_code ec;
        fs::create_hard_link(CINDROVA2_EXECUTABLE, exe, ec);
        if (ec) fs::copy_file(CINDROVA2_EXECUTABLE, exe);
        std::vector<std::string> args = {exe.string(), (dir / "small.cindr").string(), option, into.string()};
        std::vector<char*> argv;
        for (std::string& s : args) argv.push_back(s.data());
        argv.push_back(nullptr);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "DISPLAY=", 8) != 0 && std::strncmp(*e, "SDL_VIDEODRIVER=", 16) != 0)
                env.push_back(*e);
        env.push_back("SDL_VIDEODRIVER=offscreen");
        env.push_back("XDG_DATA_HOME=" + (run / "home").string());
        std::vector<char*> envp;
        for (std::string& s : env) envp.push_back(s.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, (run / "output.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << read_bytes(run / "output.txt");
    }
};

TEST_F(Export_Window, FileExportWritesTheSameFilesAsTheCommandLineAndTheTabsShowOtherPictures) {
    const fs::path reference = dir / "reference", exported = dir / "window";
    command_line_export(reference);
    const std::set<std::string> expected = files_under(reference);
    ASSERT_GE(expected.size(), 9u);

    // The Scene tab's frames draw the sky first: what they leave in the
    // renderer does not change the exported images.
    cm::app().current->viewport_tab = 0;
    frames(3);
    cm::app().current->viewport_tab = 2;
    export_into(exported);
    file_menu("Export...");
    ASSERT_TRUE(cm::export_running()) << cm::app().dialog.message;
    frames(4);
    kui_test::write_png("export_window_progress.png", kui_test::shoot(window));
    // The progress window shows while the export runs.
    kui::Rect r;
    const kui::Rect progress = progress_window();
    EXPECT_TRUE(find_text_in("Cancel", progress, &r));
    EXPECT_TRUE(find_text_in("Pause", progress, &r));
    run_export_to_end();
    EXPECT_TRUE(cm::app().exports.last_finished);
    EXPECT_FALSE(find_text("Estimated Time Remaining: 0s", &r));

    EXPECT_EQ(files_under(exported), expected);
    for (const std::string& name : expected) {
        const fs::path a = reference / name, b = exported / name;
        if (name.ends_with(".png"))
            EXPECT_LE(image_difference(a, b), 2) << name;
        else if (name.ends_with(".vdb"))
            EXPECT_EQ(vdb_without_uuid(a), vdb_without_uuid(b)) << name;
        else if (name.ends_with(".abc"))
            EXPECT_EQ(abc_without_date(a), abc_without_date(b)) << name;
        else
            EXPECT_EQ(read_bytes(a), read_bytes(b)) << name;
    }

    // With the files written, the Render, Export and Debug tabs each show
    // something other than the Scene tab.
    (*cm::app().config.store).debug = true;
    frames(3);
    const auto viewport_rect = [&] {
        const kui_panel_tree::Panel_Tree& tree = (*cm::app().config.store).panel_tree;
        return tree.rects.at(tree.handles.at(kui_panel_tree::panel_id("viewport")));
    };
    const auto shot_of = [&](std::string_view tab, const char* png) {
        const kui::Rect panel = viewport_rect();
        if (!tab.empty()) {
            EXPECT_TRUE(click_text(tab, &panel)) << tab;
        }
        frames(6);
        const kui_test::Shot s = kui_test::shoot(window);
        kui_test::write_png(png, s);
        return s;
    };
    const kui_test::Shot scene = shot_of("Scene", "export_window_scene_tab.png");
    const kui::Rect area = viewport_rect();
    const auto differing = [&](const kui_test::Shot& other) {
        int64_t n = 0, all = 0;
        const int32_t top = area.y + 40;  // below the header with the tabs
        for (int y = top; y < area.y + area.h; y += 2)
            for (int px = area.x; px < area.x + area.w; px += 2, all++)
                if (scene.at(px, y) != other.at(px, y)) n++;
        return all > 0 ? double(n) / double(all) : 0.0;
    };
    EXPECT_GT(differing(shot_of("Render", "export_window_render_tab.png")), 0.05);
    EXPECT_GT(differing(shot_of("Export", "export_window_export_tab.png")), 0.05);
    EXPECT_EQ(cm::app().current->viewport_tab, 2);
    // The Export tab shows the written sheet with its first cell numbered,
    // not the steps to make one.
    EXPECT_FALSE(find_text("To enable the export preview please do the following actions:", &r));
    EXPECT_TRUE(find_text_in("0", area, &r));
    // The wheel over the current frame's image (centred in the right half of
    // the image panel) zooms it; beside the image or over the transport line
    // under the panel it does not.
    nodes::Node_Render* shown = cm::export_preview_node(cm::app().current->graph);
    ASSERT_NE(shown, nullptr);
    shown->scale_to_fit = false;
    shown->display_scale_multiplier = 20;
    frames(3);
    const auto wheel_at = [&](int px, int py) {
        const std::array<int, 2> o = origin();
        XTestFakeMotionEvent(x_display, -1, o[0] + px, o[1] + py, 0);
        XSync(x_display, False);
        SDL_Delay(10);
        frames(2);
        XTestFakeButtonEvent(x_display, 4, True, 0);
        XTestFakeButtonEvent(x_display, 4, False, 0);
        XSync(x_display, False);
        SDL_Delay(10);
        frames(2);
    };
    const int32_t line = ui->style.size(kui::Size_Id::Height);
    wheel_at(area.x + area.w - 4, area.y + area.h - line / 2);
    EXPECT_EQ(shown->display_scale_multiplier, 20) << "the transport line";
    wheel_at(area.x + area.w - 6, area.y + area.h / 2);
    EXPECT_EQ(shown->display_scale_multiplier, 20) << "the panel beside the image";
    wheel_at(area.x + area.w * 3 / 4, area.y + area.h / 2);
    EXPECT_GT(shown->display_scale_multiplier, 20) << "the image";
    EXPECT_GT(differing(shot_of("Debug", "export_window_debug_tab.png")), 0.05);
}

// File > Export clicked while the project plays, the click answered between
// the passes of a simulation step (as the window answers input that comes
// during a long step): the export starts from the reset simulation and
// writes, frame for frame, what the command-line export of the project
// writes, here with a sheet of 512 x 512 pixels.
TEST_F(Export_Window, FileExportClickedDuringAPlayingStepWritesTheCommandLinesFrames) {
    // The project's 2 x 2 sheet at 512 x 512, saved where the command line reads it.
    graph::Node* render = nullptr;
    for (graph::Node* n : export_nodes())
        if (graph::node_is_kind(n, "Node_Render")) render = n;
    ASSERT_NE(render, nullptr);
    auto* r = graph::node_data<nodes::Node_Render>(render);
    r->sizes.flipbook_size[0] = r->sizes.flipbook_size[1] = 512;
    ASSERT_TRUE(cm::save_project_internal((dir / "small.cindr").string(), true));
    const fs::path reference = dir / "reference", exported = dir / "window";
    command_line_export(reference);
    const std::set<std::string> expected = files_under(reference);
    ASSERT_GE(expected.size(), 9u);

    // The simulator hands input that waits to a UI step between its passes.
    cm::Loop_State& loop = *cm::app().run.loop;
    loop.ui_step = [] { kui_sdl::step(window); };
    loop.input_waiting = [] { return kui_sdl::input_waiting(window); };
    loop.simulator->yield = &cm::smooth_ui_yield;
    struct Unset {
        cm::Loop_State& loop;
        ~Unset() {
            loop.simulator->yield = nullptr;
            loop.ui_step = nullptr;
            loop.input_waiting = nullptr;
        }
    } unset{loop};

    // A plume and particles in the simulation before the export.
    cm::app().current->playing = true;
    frames(12);
    export_into(exported);
    ASSERT_TRUE(click_text("File"));
    frames(2);
    kui::Rect item;
    ASSERT_TRUE(find_text("Export...", &item));
    // The pointer on the menu entry, then the click while a step runs.
    int wx = 0, wy = 0;
    SDL_GetWindowPosition(window->window, &wx, &wy);
    XTestFakeMotionEvent(x_display, -1, wx + item.x + item.w / 2, wy + item.y + item.h / 2, 0);
    XSync(x_display, False);
    SDL_Delay(10);
    frames(2);
    XTestFakeButtonEvent(x_display, 1, True, 0);
    XTestFakeButtonEvent(x_display, 1, False, 0);
    XSync(x_display, False);
    SDL_Delay(50);
    cm::simulate_and_render(ui->current_time);
    ASSERT_TRUE(cm::export_running()) << cm::app().dialog.message;
    run_export_to_end();
    EXPECT_TRUE(cm::app().exports.last_finished);

    // Each file as the command line wrote it (its size told where they differ).
    EXPECT_EQ(files_under(exported), expected);
    for (const std::string& name : expected) {
        const fs::path a = reference / name, b = exported / name;
        if (name.ends_with(".png")) {
            EXPECT_LE(image_difference(a, b), 2) << name;
            continue;
        }
        const std::string want = name.ends_with(".vdb")   ? vdb_without_uuid(a)
                                 : name.ends_with(".abc") ? abc_without_date(a)
                                                          : read_bytes(a);
        const std::string got = name.ends_with(".vdb")   ? vdb_without_uuid(b)
                                : name.ends_with(".abc") ? abc_without_date(b)
                                                         : read_bytes(b);
        EXPECT_TRUE(got == want) << name << ": " << got.size() << " bytes where the command line wrote " << want.size();
    }
}

TEST_F(Export_Window, AFolderWithFilesAsksFirstAndCancelKeepsTheFilesWrittenSoFar) {
    const fs::path exported = dir / "window";
    export_into(exported);
    for (graph::Node* n : export_nodes())
        if (graph::node_is_kind(n, "Node_Export_VDB")) {
            const std::string first = cm::get_export_node_filename(n, 0, 0);
            fs::create_directories(fs::path(first).parent_path());
            std::ofstream(first) << "an older file";
        }
    // "Cancel" of the question starts nothing.
    file_menu("Export...");
    frames(2);
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.title, "Files will be overwritten");
    kui_test::write_png("export_window_overwrite.png", kui_test::shoot(window));
    kui::Rect r;
    ASSERT_TRUE(find_text("Cancel", &r));
    click_at(r.x + r.w / 2, r.y + r.h / 2);
    frames(2);
    EXPECT_FALSE(cm::dialog_shown());
    EXPECT_FALSE(cm::export_running());
    EXPECT_EQ(read_bytes(cm::get_export_node_filename(export_nodes().back(), 0, 0)), "an older file");

    // "Overwrite" starts it; Cancel in the progress window once frames are written.
    file_menu("Export...");
    frames(2);
    ASSERT_TRUE(cm::dialog_shown());
    ASSERT_TRUE(click_text("Overwrite"));
    frames(1);
    ASSERT_TRUE(cm::export_running());
    for (int i = 0; i < 2000 && cm::export_progress().first < 2; i++) frame();
    ASSERT_GE(cm::export_progress().first, 2);
    const auto [done, total] = cm::export_progress();
    ASSERT_LT(done, total);
    kui_test::write_png("export_window_cancel.png", kui_test::shoot(window));
    const kui::Rect progress = progress_window();
    ASSERT_TRUE(click_text("Cancel", &progress));
    frames(2);
    EXPECT_FALSE(cm::export_running());
    EXPECT_FALSE(cm::app().exports.last_finished);
    const std::set<std::string> written = files_under(exported);
    EXPECT_FALSE(written.empty());
    // Some of the volume frames, not all: the export stopped half way and kept them.
    const size_t vdbs =
        size_t(std::count_if(written.begin(), written.end(), [](const std::string& s) { return s.ends_with(".vdb"); }));
    EXPECT_GE(vdbs, 1u);
    EXPECT_LT(vdbs, 4u);
    for (const std::string& name : written)
        if (name.ends_with(".vdb")) {
            EXPECT_NE(read_bytes(exported / name), "an older file") << name;
        }
    EXPECT_FALSE(find_text("Pause", &r));
}

// The Render node's "Export Now" row writes what the command line's image
// export of the project writes, file by file, after the window's own frames
// (the frame parity the renderer dithers by starts again with the export).
// The progress window of an export of every node shows within the first
// step of the export, however long the step takes (smooth UI off, no input
// waiting): the pauses between the step's passes draw it until it has taken
// its size.
TEST_F(Export_Window, TheProgressWindowShowsWithinTheExportsFirstStep) {
    cm::Loop_State& loop = *cm::app().run.loop;
    cm::app().config.store->enable_smooth_ui = false;
    loop.ui_step = [] { kui_sdl::step(window); };
    loop.input_waiting = [] { return kui_sdl::input_waiting(window); };
    void (*kept_yield)() = loop.simulator->yield;
    loop.simulator->yield = &cm::smooth_ui_yield;
    export_into(dir / "window");
    frames(2);
    kui::perform_shortcut(ui, "export-all");
    // The frame whose UI step starts the export, then its simulation step.
    frame();
    EXPECT_TRUE(cm::export_running());
    EXPECT_GE(cm::app().exports.progress_frames_drawn, 2);
    EXPECT_GT(progress_window().w, 0) << "the progress window has no size yet";
    loop.simulator->yield = kept_yield;
    loop.ui_step = nullptr;
    loop.input_waiting = nullptr;
}

TEST_F(Export_Window, ARenderNodesExportNowRowWritesTheCommandLinesImages) {
    const fs::path reference = dir / "reference_images", exported = dir / "export_now";
    command_line_export(reference, "--export-image");
    const std::set<std::string> expected = files_under(reference);
    ASSERT_FALSE(expected.empty());
    cm::select_export_nodes(cm::app().current->graph, cm::Export_Mode::Image, exported.string());
    graph::Node* render = nullptr;
    for (graph::Node* n : export_nodes())
        if (graph::node_is_kind(n, "Node_Render")) render = n;
    ASSERT_NE(render, nullptr);
    cm::app().selected_node_ids = {render->id};
    graph::make_node_active(cm::app().current->graph, render);
    // The export rows at the end of the node's "Export" tab, brought into view.
    *cm::app().window.show_parameter_request = {"Export", true, render->info->parameter_name_map.at("absolute_frames"),
                                                ui->current_time};
    frames(6);
    ASSERT_TRUE(click_text("Export Now"));
    ASSERT_TRUE(cm::export_running()) << cm::app().dialog.message;
    run_export_to_end();
    EXPECT_TRUE(cm::app().exports.last_finished);
    EXPECT_EQ(files_under(exported), expected);
    for (const std::string& name : expected)
        if (name.ends_with(".png"))
            EXPECT_LE(image_difference(reference / name, exported / name), 2) << name;
        else
            EXPECT_EQ(read_bytes(reference / name), read_bytes(exported / name)) << name;
}

// The emitting shape's size is drawn anew for each variation, within a range
// that keeps the sphere inside the domain (drawn over the whole range of 0 to
// 50 m, most radii fill the domain and both sets come out alike).
TEST_F(Export_Window, AnExportOfTwoVariationsWritesTwoDifferingSets) {
    const fs::path exported = dir / "variations";
    export_into(exported);
    cm::app().preferences.export_warn_on_overwrite = false;
    // The names tell the variations apart.
    for (graph::Node* n : export_nodes()) {
        std::string* name = nodes::node_field<std::string>(n, "filename");
        ASSERT_NE(name, nullptr);
        *name = "v$(variation)_" + *name;
    }
    int randomised = 0;
    for (graph::Node* n : cm::app().current->graph->nodes) {
        if (!graph::node_is_kind(n, "Node_Shape_Primitive")) continue;
        for (int64_t id = 0; id < n->info->parameter_count; id++) {
            const graph::Parameter_Info* p = graph::get_parameter_info(n, id);
            if (!p || p->key != "sphere_radius" || !graph::add_parameter_randomization(n, id)) continue;
            randomised++;
            // 1 to 4 m of the radius's 0 to 50 m.
            for (auto& range : n->parameter_randomization[id]) range = {0.02, 0.08};
        }
    }
    ASSERT_GT(randomised, 0);
    cm::app().variation.total_variations = 2;
    file_menu("Export Variations...");
    frames(3);
    kui_test::write_png("export_window_variations.png", kui_test::shoot(window));
    kui::Rect r;
    ASSERT_TRUE(find_text("Nodes to export", &r));
    // The two Export Variations texts: the window's title and its button; the button is lower.
    std::vector<kui::Rect> found;
    for (const kui::Lookup_Item& it : ui->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Text && it.str == "Export Variations") found.push_back(it.rect);
    ASSERT_GE(found.size(), 2u);
    const kui::Rect button =
        *std::max_element(found.begin(), found.end(), [](const kui::Rect& a, const kui::Rect& b) { return a.y < b.y; });
    click_at(button.x + button.w / 2, button.y + button.h / 2);
    ASSERT_TRUE(cm::variation_export_running() || cm::export_running()) << cm::app().dialog.message;
    frames(3);
    kui_test::write_png("export_window_variation_progress.png", kui_test::shoot(window));
    EXPECT_TRUE(find_text_in("Cancel", progress_window(), &r));
    run_export_to_end(8000);

    const std::set<std::string> written = files_under(exported);
    std::map<std::string, std::string> first, second;  // name without the variation -> path
    for (const std::string& name : written) {
        const fs::path p(name);
        const std::string file = p.filename().string();
        if (file.rfind("v1_", 0) == 0)
            first[p.parent_path().string() + "/" + file.substr(3)] = name;
        else if (file.rfind("v2_", 0) == 0)
            second[p.parent_path().string() + "/" + file.substr(3)] = name;
    }
    ASSERT_GE(first.size(), 9u);
    ASSERT_EQ(first.size(), second.size());
    int differing_volumes = 0;
    for (const auto& [key, path] : first) {
        ASSERT_TRUE(second.count(key)) << key;
        if (key.ends_with(".vdb") && vdb_without_uuid(exported / path) != vdb_without_uuid(exported / second[key]))
            differing_volumes++;
    }
    EXPECT_GT(differing_volumes, 0);
    // The run put the graph back: the numbers are not drawn for good.
    EXPECT_EQ(cm::app().variation.current_variation, 0);
}

// Project Settings > Thumbnail > Capture exports the Render node's first row
// as a flipbook through the export and makes it the project's thumbnail,
// animated over the sheet's cells; the files it wrote on the way are gone.
TEST_F(Export_Window, CaptureInTheProjectSettingsExportsTheThumbnail) {
    ASSERT_EQ(cm::app().current->thumbnail, nullptr);
    // The preview decodes the thumbnail through the assets, as the
    // application's renderer does (a JPG without alpha, widened to draw).
    ui->renderer.kam_ctx = &assets;
    struct Unset {
        kui::Context* ui;
        ~Unset() { ui->renderer.kam_ctx = nullptr; }
    } unset{ui};
    ASSERT_TRUE(click_text("Settings"));
    frames(2);
    ASSERT_TRUE(click_text("Project Settings..."));
    frames(3);
    ASSERT_TRUE(click_text("Thumbnail"));
    frames(2);
    ASSERT_TRUE(click_text("Capture"));
    ASSERT_TRUE(cm::export_running()) << cm::app().dialog.message;
    run_export_to_end();
    frames(3);
    kui_test::write_png("export_window_thumbnail.png", kui_test::shoot(window));
    const cm::Thumbnail* t = cm::app().current->thumbnail.get();
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->columns, 2);
    EXPECT_EQ(t->rows, 2);
    EXPECT_EQ(t->frame_count, 4);
    EXPECT_TRUE(t->animated);
    ASSERT_GT(t->image.size(), 3u);
    EXPECT_EQ(uint8_t(t->image[0]), 0xFF);  // a JPG
    EXPECT_EQ(uint8_t(t->image[1]), 0xD8);
    kui::Rect r;
    EXPECT_FALSE(find_text("No Thumbnail", &r));
    EXPECT_TRUE(cm::app().exports.state->readback_queue.written_files.empty());
}

}  // namespace
