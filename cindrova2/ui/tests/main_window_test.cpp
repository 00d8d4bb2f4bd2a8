// The main window driven frame by frame: the menu bar and its hover
// switching, the recent-projects submenu, the panels of the default layout,
// the unsaved-changes question through the dialog box, and opening, saving
// and quitting from the File menu on a real project file.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>
#include <fstream>
#include <sstream>

#include "base/context_random.h"
#include "base/embedded.h"
#include "cindrova2/ui/cheat_codes.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/export/export.h"
#include "cindrova2/frame.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/shortcuts.h"
#include "kui/shortcuts.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/tests/app_window_fixture.h"
#include "cindrova2/ui/tests/ui_fixture.h"
#include "cindrova2/ui/ui_export.h"
#include "cindrova2/ui/ui_graph.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/export/export_internal.h"
#include "cindrova2/ui/ui_parameters.h"
#include "kui/graph/graph/graph.h"
#include "cindrova2/project/project.h"
#include "graph/parameter.h"
#include "kam/context.h"
#include "kam/image.h"
#include "kam/image_stb.h"
#include "kio/kio.h"
#include "kts/kts.h"
#include "kui/icons.h"
#include "kui/tests/kui_fixture.h"
#include "kui/layout.h"
#include "kui/link_target.h"
#include "kui/windows.h"
#include "variation_exporter/variation_exporter.h"

namespace {

namespace cm = cindrova2;
namespace pt = kui_panel_tree;

// The filled rectangles (square or rounded) of the frame's draw list so far.
std::vector<kui_test::Prim> rect_prims(const kui::Context* ctx) {
    std::vector<kui_test::Prim> out;
    for (const kui_test::Prim& p : kui_test::drawn_prims(ctx))
        if (p.kind == kui_renderer::Prim_Kind::Rect || p.kind == kui_renderer::Prim_Kind::Rect_Rounded)
            out.push_back(p);
    return out;
}

// The icon atlas baked for a test's life, so that icons are drawn.
struct Baked_Icons {
    kui_renderer::Image atlas;
    explicit Baked_Icons(kui::Context* ctx) {
        kui::init_icons(ctx);
        atlas = kui::bake_icons(ctx);
    }
    ~Baked_Icons() { kui_renderer::destroy_image(&atlas); }
};

struct Main_Window : ui_test::App_Window_Test {
    void SetUp() override {
        folder = "main_window_test";
        App_Window_Test::SetUp();
    }
    void hover(std::string_view s) {
        const kui::Rect r = text(s);
        ASSERT_GE(r.x, 0) << s;
        h->move(r.x + r.w / 2, r.y + r.h / 2);
        for (int i = 0; i < 4; i++) step();
    }
    // Menu popups and the cursor's window are named under the root window's id.
    kui::Window* window_in_root(std::string_view label) const {
        kui::push_id_raw(ctx, kui::get_id(ctx, "#root_window"));
        const kui::Id id = kui::get_id(ctx, label);
        kui::pop_id(ctx);
        return kui::get_window_by_id(ctx, id, kui::Widget_Flag::No_Create);
    }
    bool menu_open(std::string_view title) const {
        const kui::Window* w = window_in_root(title);
        return w && w->open;
    }
    std::string file_bytes(const std::string& path) const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Main_Window, TheDefaultLayoutGivesTheFourPanelsTheirQuartersAboveTheStatusBar) {
    step();
    step();
    const pt::Panel_Tree& tree = cm::app().config.store->panel_tree;
    const int32_t d = ctx->style.size(kui::Size_Id::Divider);
    // The toolkit's splitter: a fraction f gives the first part trunc(f * length) - divider; a size
    // from the end gives the first part length - size, and the divider comes out of the second.
    const int32_t top = 38 + d, bottom = 720 - 24;
    const int32_t left_w = 1280 / 2 - d;
    const int32_t upper_h = bottom - top, half_h = upper_h / 2 - d;
    const auto rect_of = [&](std::string_view name) { return tree.rects.at(tree.handles.at(pt::panel_id(name))); };
    EXPECT_EQ(rect_of("viewport"), (kui::Rect{0, top, left_w, half_h}));
    EXPECT_EQ(rect_of("timeline"), (kui::Rect{0, top + half_h + d, left_w, upper_h - d - half_h}));
    EXPECT_EQ(rect_of("graph"), (kui::Rect{left_w + d, top, 1280 - d - left_w, half_h}));
    EXPECT_EQ(rect_of("parameters"), (kui::Rect{left_w + d, top + half_h + d, 1280 - d - left_w, upper_h - d - half_h}));
    // The viewport and parameters sections show their tabs where the other panels show their titles.
    for (const char* title : {"Scene", "Timeline", "Node Graph", "Node Details", "Favorites", "File", "Edit", "Simulation", "Settings",
                              "Help", "1.2.5"})
        EXPECT_TRUE(shown(title)) << title;
    // The home screen hides the menus and the panels.
    cm::app().show_home_screen = true;
    step();
    EXPECT_FALSE(shown("File"));
    EXPECT_FALSE(shown("Scene"));
    EXPECT_TRUE(shown("Return to Project")) << "the whole label, not cut short";
    click("Return to Project");
    EXPECT_FALSE(cm::app().show_home_screen);
}

// The title row's own buttons (home, "Return to Project", the notes) are
// plain buttons on the widget colour, and the menus come before the window
// buttons, the update notice and the notes button.
TEST_F(Main_Window, TheTitleRowsButtonsHaveTheirBackgroundAndTheMenusComeBeforeTheRightSide) {
    cm::app().current->settings.notes_text = "a note";
    const Baked_Icons icons(ctx);
    const uint32_t widget = kui_renderer::color_word(ctx->style.color(kui::Color_Id::Widget));
    const auto filled_under = [&](const kui::Rect& r) {
        const float cx = float(r.x) + float(r.w) / 2, cy = float(r.y) + float(r.h) / 2;
        for (const kui_test::Prim& p : rect_prims(ctx))
            if (p.u32(16) == widget && cx >= p.f32(0) && cx < p.f32(0) + p.f32(8) && cy >= p.f32(4) &&
                cy < p.f32(4) + p.f32(12))
                return true;
        return false;
    };
    const auto icon = [&](std::string_view name) -> std::pair<size_t, kui::Rect> {
        for (size_t i = 0; i < ctx->lookup.items.size(); i++)
            if (ctx->lookup.items[i].type == kui::Lookup_Item_Type::Icon && ctx->lookup.items[i].str == name)
                return {i, ctx->lookup.items[i].rect};
        return {size_t(-1), {-1, -1, 0, 0}};
    };
    step();
    step();
    const auto [home_at, home] = icon("home");
    const auto [notes_at, notes] = icon("notes");
    const auto [close_at, close] = icon("close");
    ASSERT_GE(home.x, 0);
    ASSERT_GE(notes.x, 0);
    EXPECT_TRUE(filled_under(home)) << "the home button";
    EXPECT_TRUE(filled_under(notes)) << "the notes button";
    size_t help_at = size_t(-1);
    for (size_t i = 0; i < ctx->lookup.items.size(); i++)
        if (ctx->lookup.items[i].type == kui::Lookup_Item_Type::Text && ctx->lookup.items[i].str == "Help") {
            help_at = i;
            break;
        }
    ASSERT_NE(help_at, size_t(-1));
    EXPECT_LT(home_at, help_at);
    EXPECT_LT(help_at, close_at) << "the menus are drawn after the window buttons";
    EXPECT_LT(close_at, notes_at);
    cm::app().show_home_screen = true;
    step();
    step();
    ASSERT_TRUE(shown("Return to Project"));
    EXPECT_TRUE(filled_under(text("Return to Project")));
}

TEST_F(Main_Window, MovingFromAnOpenMenuOverAnotherTitleSwitchesMenus) {
    step();
    hover("Edit");
    EXPECT_FALSE(menu_open("Edit"));   // no menu open: hovering opens nothing
    click("File");
    ASSERT_TRUE(menu_open("File"));
    EXPECT_TRUE(shown("Open Project..."));
    hover("Edit");
    EXPECT_TRUE(menu_open("Edit"));
    EXPECT_FALSE(menu_open("File"));
    EXPECT_TRUE(shown("Undo"));
    hover("Help");
    EXPECT_TRUE(menu_open("Help"));
    EXPECT_FALSE(menu_open("Edit"));
    EXPECT_TRUE(shown("About..."));
    EXPECT_FALSE(shown("Project Notes..."));   // the project has no notes
    // Pressing the open menu's title closes it.
    click("Help");
    EXPECT_FALSE(menu_open("Help"));
}

TEST_F(Main_Window, TheRecentSubmenuListsTheElevenNewest) {
    auto& recent = cm::app().preferences.recent_projects;
    step();
    click("File");
    EXPECT_FALSE(shown("Recent Projects..."));
    for (int i = 0; i < 12; i++) recent.push_back("/projects/p" + std::to_string(i) + "/scene" + std::to_string(i) + ".cindr");
    // Two paths with the same file name in different folders.
    recent.push_back("/other/scene11.cindr");
    step();
    hover("Recent Projects...");
    // The submenu sizes itself from its content over two frames.
    for (int i = 0; i < 3; i++) step();
    EXPECT_TRUE(shown("More..."));
    EXPECT_FALSE(shown("scene0.cindr"));
    EXPECT_FALSE(shown("scene1.cindr"));
    for (int i = 2; i < 12; i++) EXPECT_TRUE(shown("scene" + std::to_string(i) + ".cindr")) << i;
    int copies = 0;
    for (const kui::Lookup_Item& it : ctx->lookup.items) copies += it.type == kui::Lookup_Item_Type::Text && it.str == "scene11.cindr";
    EXPECT_EQ(copies, 2);
    // An entry opens its own path (the file is missing: the load names it).
    click("scene5.cindr");
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_NE(cm::app().dialog.message.find("/projects/p5/scene5.cindr"), std::string::npos);
}

TEST_F(Main_Window, OpenSaveAndQuitFromTheFileMenuOnAProjectFile) {
    // A project file with two cameras, written by the project code.
    cm::Project* made = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
    for (int i = 0; i < 2; ++i)
        graph::add_node_without_selecting(made->graph, graph::new_node(&app_test::registry(), app_test::kind("Node_Camera")));
    const std::string path = exe.path("scene.cindr");
    ASSERT_TRUE(cm::dump_project(made, path));
    cm::delete_project(made);
    int dialogs = 0;
    cm::app().file_dialog = [&](const cm::File_Dialog_Request& r, std::string* chosen) {
        dialogs++;
        EXPECT_FALSE(r.save);
        *chosen = path;
        return true;
    };
    step();
    click("File");
    click("Open Project...");
    EXPECT_EQ(dialogs, 1);
    ASSERT_NE(cm::app().current, nullptr);
    EXPECT_EQ(cm::app().current->path, path);
    EXPECT_EQ(cm::app().current->graph->nodes.size(), 2u);
    EXPECT_TRUE(shown("scene.cindr"));   // the title

    std::filesystem::remove(path);
    click("File");
    click("Save");
    const std::string saved = file_bytes(path);
    ASSERT_FALSE(saved.empty());
    const std::string direct_path = exe.path("direct.cindr");
    ASSERT_TRUE(cm::dump_project(cm::app().current, direct_path));
    EXPECT_EQ(saved, file_bytes(direct_path));
    EXPECT_FALSE(cm::project_has_changes(cm::app().current));

    EXPECT_FALSE(cm::app().quit);
    click("File");
    click("Quit");
    EXPECT_TRUE(cm::app().quit);
}

// The export window's Pause stops playback on the press itself: each frame
// it waited for the release would be one more frame exported.
TEST_F(Main_Window, TheExportWindowsPauseAnswersThePress) {
    cm::Export_State& state = *cm::app().exports.state;
    state.active = true;
    state.frame_count = 10;
    cm::Project* p = cm::app().current;
    p->playing = true;
    const auto frame = [&] {
        begin_app_frame();
        cm::ui_export_progress(ctx);
        draw_main_window();
        kui::end_frame(ctx);
    };
    for (int i = 0; i < 3; i++) frame();
    const kui::Rect pause = text("Pause");
    ASSERT_GE(pause.x, 0);
    h->move(pause.x + pause.w / 2, pause.y + pause.h / 2);
    frame();
    frame();
    h->press(pause.x + pause.w / 2, pause.y + pause.h / 2);
    frame();
    EXPECT_FALSE(p->playing) << "stopped with the press";
    h->release(pause.x + pause.w / 2, pause.y + pause.h / 2);
    frame();
    EXPECT_FALSE(p->playing) << "the release does not toggle again";
    frame();
    EXPECT_TRUE(shown("Resume"));
    state.active = false;
}

// A click on Pause that comes while a slow frame steps reaches the window
// as a motion onto the button and a press that waits a frame for it: the
// export stops before the next step, not one step later, and the press,
// when the button takes it, does not resume it.
TEST_F(Main_Window, TheExportStopsBeforeTheNextStepWhenPauseIsClickedDuringAStep) {
    cm::Export_State& state = *cm::app().exports.state;
    state.active = true;
    state.frame_count = 10;
    cm::Project* p = cm::app().current;
    p->playing = true;
    // A frame as the platform runs it: the queued input first, trickled.
    const auto frame = [&] {
        kui::apply_input_queue(ctx, true);
        begin_app_frame();
        cm::ui_export_progress(ctx);
        draw_main_window();
        kui::end_frame(ctx);
    };
    for (int i = 0; i < 3; i++) frame();
    const kui::Rect pause = text("Pause");
    ASSERT_GE(pause.x, 0);
    const std::array<int32_t, 2> at{pause.x + pause.w / 2, pause.y + pause.h / 2};
    kui_test::queue_quick_click(ctx, at);
    frame();
    EXPECT_FALSE(p->playing) << "stopped in the frame the pointer reached the button";
    EXPECT_FALSE(kui::input_queue_empty(ctx)) << "the press still waits";
    for (int i = 0; i < 4; i++) frame();
    EXPECT_TRUE(kui::input_queue_empty(ctx));
    EXPECT_FALSE(p->playing) << "the press itself does not resume";
    EXPECT_TRUE(shown("Resume"));
    // Resume is an ordinary click.
    const kui::Rect resume = text("Resume");
    kui_test::queue_quick_click(ctx, {resume.x + resume.w / 2, resume.y + resume.h / 2});
    for (int i = 0; i < 4; i++) frame();
    EXPECT_TRUE(p->playing);
    state.active = false;
}

// The Simulation and Settings menus hold their commands and windows and
// nothing else; the play toggle keeps its command's label while paused.
TEST_F(Main_Window, TheSimulationAndSettingsMenusHoldTheirEntriesOnly) {
    cm::app().current->playing = false;
    step();
    click("Simulation");
    for (const char* c : {"hard-reset", "reset", "step-once", "pause"})
        EXPECT_TRUE(shown(kui::get_command_label(ctx, c))) << c;
    EXPECT_FALSE(shown("Resume"));
    click(kui::get_command_label(ctx, "pause"));
    step();
    EXPECT_TRUE(cm::app().current->playing);
    click("Settings");
    EXPECT_TRUE(shown("Project Settings..."));
    EXPECT_TRUE(shown("Preferences..."));
    EXPECT_FALSE(shown("Profiler"));
    EXPECT_FALSE(shown("Debug Panel"));
}

// Menu entries show whole in this font: the rows of the View menu and of
// the graph's node menu and its Select submenu widen where the Part's
// widths would cut a label beside its shortcut.
TEST_F(Main_Window, MenuEntriesShowTheirLabelsAndShortcutsWhole) {
    cm::register_default_shortcuts(ctx->io.shortcuts);
    step();
    click("View");
    for (int i = 0; i < 3; i++) step();
    for (const char* s : {"Manipulators", "Manipulator Switcher", "Backplates", "Render Quality"})
        EXPECT_TRUE(shown(s)) << s;
    const kui::Rect label = text("Manipulators");
    const kui::Rect key = text(kui::command_shortcut_text(&ctx->io.shortcuts, "toggle-viewport-manipulators"));
    ASSERT_GE(key.x, 0);
    EXPECT_LT(label.x + label.w, key.x) << "the label ends before its shortcut";
    click("View");
    // The node menu of a node right-clicked in the graph, and its Select submenu.
    for (int i = 0; i < 3; i++) step();
    graph::Context* g = cm::app().current->graph;
    const kui_graph_graph::Graph_State* s = kui_graph_graph::find_graph_state(ctx, g);
    ASSERT_NE(s, nullptr);
    const kui::Rect node = s->rect_cache.at(g->nodes.front());
    const int32_t x = node.x + node.w / 2, y = node.y + node.h / 2;
    h->move(x, y);
    step();
    step();
    h->press(x, y, kui::Mouse_Button::Right);
    step();
    h->release(x, y, kui::Mouse_Button::Right);
    for (int i = 0; i < 4; i++) step();
    ASSERT_TRUE(shown("Select"));
    hover("Select");
    for (int i = 0; i < 3; i++) step();
    for (const char* s : {"Upstream", "Downstream"}) EXPECT_TRUE(shown(s)) << s;
    const kui::Rect down = text("Downstream");
    const kui::Rect down_key = text(kui::command_shortcut_text(&ctx->io.shortcuts, "select-downstream"));
    ASSERT_GE(down_key.x, 0);
    EXPECT_LT(down.x + down.w, down_key.x);
}

// Quick clicks (the motion, press and release queued during one slow frame,
// taken a frame apart as the platform's step does) open the View menu and
// act on its entries, plain toggles, commands and the submenu's entries.
TEST_F(Main_Window, QuickClicksActOnTheViewMenusEntries) {
    cm::register_default_shortcuts(ctx->io.shortcuts);
    const auto frames = [&](int n) {
        for (int i = 0; i < n; i++) {
            kui::apply_input_queue(ctx, true);
            step();
        }
    };
    const auto quick_click = [&](std::string_view s) {
        const kui::Rect r = text_start(s);
        ASSERT_GE(r.x, 0) << s;
        kui_test::queue_quick_click(ctx, {r.x + r.w / 2, r.y + r.h / 2});
        frames(5);
    };
    frames(2);
    cm::Preference_Store& prefs = *cm::app().config.store;
    for (int round = 0; round < 4; round++) {
        const bool before = prefs.viewport_flags[2];
        quick_click("View");
        ASSERT_TRUE(shown("Entity Icons"));
        quick_click("Entity Icons");
        EXPECT_NE(prefs.viewport_flags[2], before) << round;
        EXPECT_FALSE(shown("Entity Icons"));
        const bool stats = prefs.viewport_flags[1];
        quick_click("View");
        quick_click("Stats");
        EXPECT_NE(prefs.viewport_flags[1], stats) << round;
    }
}

TEST_F(Main_Window, UnsavedChangesQuestionThroughTheDialog) {
    struct Case {
        const char* answer;
        bool replaced;
    } cases[] = {{"Cancel", false}, {"Don't Save", true}};
    for (const Case& c : cases) {
        cm::Project* before = cm::app().current;
        before->saved_version = ~uint64_t(0);   // changed since the last save
        // The periodic autosave has kept the work: "Cancel" leaves it to the
        // next start to offer, "Don't Save" discards it with the changes.
        ASSERT_TRUE(cm::dump_project(before, cm::recovery_file_path()));
        step();
        click("File");
        click("New Project");
        step();
        ASSERT_TRUE(cm::dialog_shown()) << c.answer;
        EXPECT_TRUE(shown("Save Project"));
        click(c.answer);
        EXPECT_FALSE(cm::dialog_shown()) << c.answer;
        EXPECT_EQ(cm::app().current != before, c.replaced) << c.answer;
        EXPECT_EQ(kio::query(cm::app().kio, cm::recovery_file_path()).ok, !c.replaced) << c.answer;
        cm::remove_recovery_file();
    }
    // "Save" on a read-only project offers a copy and never runs the action.
    cm::Project* before = cm::app().current;
    before->saved_version = ~uint64_t(0);
    before->settings.read_only = true;
    step();
    click("File");
    click("New Project");
    step();
    click("Save");
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.heading, "This project was set to read-only to prevent accidental overwrite");
    EXPECT_EQ(cm::app().current, before);
}

TEST_F(Main_Window, TheCommandPaletteListsEveryDefaultCommandOnceWithTheBindingInForce) {
    cm::register_default_shortcuts(ctx->io.shortcuts);
    // The user removed the binding of "step-once".
    auto& reg = ctx->io.shortcuts.registered;
    reg.erase(std::remove_if(reg.begin(), reg.end(),
                             [](const kui::Shortcut_Item& s) { return s.command == "step-once"; }),
              reg.end());
    std::set<std::string> distinct;
    for (const cm::Default_Shortcut& d : cm::default_shortcuts()) distinct.insert(d.command);
    const std::vector<kui::Searchable_List_Item> items = cm::command_palette_items(ctx);
    // Every command of the table but the palette's own, the five handled
    // commands without a default stroke, and the window's other commands
    // (the profiler's among them).
    for (const char* c : {"force-quit", "toggle-software-cursor", "toggle-input-feedback",
                          "toggle-application-fullscreen", "toggle-tavik-sharex-mode"})
        distinct.insert(c);
    for (std::string_view c : cm::global_command_ids()) distinct.insert(std::string(c));
    EXPECT_EQ(items.size(), distinct.size() - 1);
    std::map<std::string, const kui::Searchable_List_Item*> by_command;
    for (const kui::Searchable_List_Item& it : items) {
        const std::string& command = *static_cast<const std::string*>(it.data);
        EXPECT_TRUE(by_command.emplace(command, &it).second) << command << " twice";
    }
    EXPECT_EQ(by_command.count("open-command-palette"), 0u);
    ASSERT_EQ(by_command.count("open-project-palette"), 1u);
    ASSERT_EQ(by_command.count("open-parameter-palette"), 1u);
    ASSERT_EQ(by_command.count("redo"), 1u);
    EXPECT_EQ(by_command["redo"]->detail, "Ctrl+Shift+Z");
    EXPECT_EQ(by_command["redo"]->label, kui::get_command_label(ctx, "redo"));
    ASSERT_EQ(by_command.count("step-once"), 1u);
    EXPECT_EQ(by_command["step-once"]->detail, "");
    ASSERT_EQ(by_command.count("force-quit"), 1u);
    EXPECT_EQ(by_command["force-quit"]->detail, "");
    ASSERT_EQ(by_command.count("toggle-profiler"), 1u);
    EXPECT_EQ(by_command["toggle-profiler"]->detail, "");
}

TEST_F(Main_Window, TheProjectPaletteListsNewestFirstAndOpensTheChosenOne) {
    cm::app().preferences.recent_projects = {"/a/first.cindr", "/b/second.cindr", "/c/third.cindr"};
    const std::vector<kui::Searchable_List_Item> items = cm::project_palette_items();
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].label, "third.cindr");
    EXPECT_EQ(items[2].label, "first.cindr");
    step();
    kui::perform_shortcut(ctx, "open-project-palette");
    for (int i = 0; i < 4; i++) step();
    EXPECT_TRUE(shown("third.cindr"));
    // Typing filters; Return opens the first match.
    kui::input_text_utf8(ctx, "sec");
    step();
    EXPECT_FALSE(shown("third.cindr"));
    kui::input_key_down(ctx, kui::Key::Return);
    step();
    kui::input_key_up(ctx, kui::Key::Return);
    step();
    // The file does not exist: the load reports it for that path.
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_NE(cm::app().dialog.message.find("/b/second.cindr"), std::string::npos);
}

TEST(Main_Window_Texts, LogoByDateAndProjectTitle) {
    struct Logo {
        int month, day;
        std::string_view icon;
    } logos[] = {{2, 29, "logo"},           {12, 23, "logo"},           {12, 24, "logo_christmas"},
                 {12, 26, "logo_christmas"}, {12, 27, "logo"},           {10, 31, "logo_halloween"},
                 {10, 30, "logo"},           {1, 1, "logo"}};
    for (const Logo& l : logos) EXPECT_EQ(cm::logo_for_date(l.month, l.day), l.icon) << l.month << "/" << l.day;
    struct Title {
        std::string_view path;
        bool changed, long_caption;
        std::string_view title;
    } titles[] = {{"", false, false, ""},
                  {"", true, false, "Untitled"},
                  {"/work/fire.cindr", false, false, "fire.cindr"},
                  {"/work/fire.cindr", true, true, "/work/fire.cindr"},
                  {"/work/dir/", false, false, "dir"}};
    for (const Title& t : titles) EXPECT_EQ(cm::project_title(t.path, t.changed, t.long_caption), t.title) << t.path;
}

TEST_F(Main_Window, DroppedProjectFilesAreOpenedByTheirExactSuffix) {
    ctx->io.dropped_files = {exe.path("A.CINDR"), exe.path("x.cindr"), exe.path("notes.txt")};
    step();
    // Only the lower-case suffix is taken: its load fails and says so for that path.
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_NE(cm::app().dialog.message.find("x.cindr"), std::string::npos);
    EXPECT_EQ(cm::app().dialog.message.find("A.CINDR"), std::string::npos);
}

TEST_F(Main_Window, InputFeedbackKeepsTheLastSixStrokesAndBringsTheSoftwareCursor) {
    cm::register_default_shortcuts(ctx->io.shortcuts);
    cm::app().run.command_flags->show_input_feedback = true;
    step();
    // The software cursor's window is drawn though its own flag is off.
    const kui::Window* cursor = window_in_root("##software_cursor_dummy");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->z_index, 0x0FFFFFFF);
    const auto stroke = [&](std::initializer_list<kui::Key> keys) {
        for (kui::Key k : keys) kui::input_key_down(ctx, k);
        step();
        for (kui::Key k : keys) kui::input_key_up(ctx, k);
        step();
    };
    stroke({kui::Key::Left_Ctrl, kui::Key::S});   // bound to "project-save"
    ASSERT_TRUE(shown("project-save"));
    EXPECT_TRUE(shown("Ctrl+S"));
    for (kui::Key k : {kui::Key::F7, kui::Key::F8, kui::Key::F9, kui::Key::F10, kui::Key::F11}) stroke({k});
    EXPECT_TRUE(shown("Ctrl+S"));
    stroke({kui::Key::F12});   // the seventh pushes the oldest out
    EXPECT_FALSE(shown("Ctrl+S"));
    EXPECT_TRUE(shown("F12"));
    EXPECT_TRUE(shown("F7"));
    // With both flags off the software cursor is gone; the history stays.
    cm::app().run.command_flags->show_input_feedback = false;
    const int64_t before = cursor->last_frame;
    step();
    EXPECT_EQ(cursor->last_frame, before);
    cm::app().run.command_flags->show_input_feedback = true;
    step();
    EXPECT_TRUE(shown("F12"));
}

TEST_F(Main_Window, LayoutSwitchCommandsStoreTheTreeAndComeBackToIt) {
    pt::Panel_Tree& tree = cm::app().config.store->panel_tree;
    ASSERT_TRUE(pt::dock(tree, 4, 7, pt::Side::Bottom));   // the timeline below the graph
    step();
    const auto custom = pt::layout_record(tree);
    kui::perform_shortcut(ctx, "switch-to-layout-3");
    step();
    EXPECT_EQ(cm::app().config.store->layout_index, 2);
    EXPECT_EQ(cm::layout_preset_name(tree), "Default");
    kui::perform_shortcut(ctx, "switch-to-layout-1");
    step();
    EXPECT_EQ(cm::app().config.store->layout_index, 0);
    EXPECT_EQ(pt::layout_record(tree), custom);
    // The next frame draws the timeline where the tree puts it: below the graph.
    step();
    const kui::Rect timeline = tree.rects.at(tree.handles.at(pt::panel_id("timeline")));
    const kui::Rect graph = tree.rects.at(tree.handles.at(pt::panel_id("graph")));
    EXPECT_EQ(timeline.x, graph.x);
    EXPECT_GT(timeline.y, graph.y);
}

}  // namespace

// A graph of a user-labelled Simulation (a kind with tabs) and an unlabelled
// Ground (no tabs), the Simulation looping so that one of its rows is an
// attention entry.
struct Parameter_Palette : Main_Window {
    graph::Node* smoke = nullptr;
    graph::Node* ground = nullptr;
    void SetUp() override {
        Main_Window::SetUp();
        cm::delete_project(cm::app().current);
        cm::app().current = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
        graph::Context* g = cm::app().current->graph;
        smoke = graph::new_node(&app_test::registry(), app_test::kind("Node_Simulation"));
        ground = graph::new_node(&app_test::registry(), app_test::kind("Node_Ground"));
        ASSERT_TRUE(smoke && ground);
        smoke->label = "Smoke";
        graph::node_data<nodes::Node_Simulation>(smoke)->looping_mode =
            cindrova_simulator::Simulation_Looping_Mode::Loop_Simulation;
        graph::add_node_without_selecting(g, smoke);
        graph::add_node_without_selecting(g, ground);
        *cm::app().window.show_parameter_request = {};
    }
    int64_t index_of(graph::Node* n, std::string_view key) const { return n->info->parameter_name_map.find(key)->second; }
    void choose(std::string_view typed) {
        kui::perform_shortcut(ctx, "open-parameter-palette");
        for (int i = 0; i < 4; i++) step();
        kui::input_text_utf8(ctx, typed);
        step();
        kui::input_key_down(ctx, kui::Key::Return);
        step();
        kui::input_key_up(ctx, kui::Key::Return);
    }
};

TEST_F(Parameter_Palette, ListsTheTopLevelNodesAndTheirParametersByTab) {
    smoke->parameter_label_overrides[index_of(smoke, "simulation_mode")] = "Fire Mode";
    const std::vector<kui::Searchable_List_Item> items = cm::parameter_palette_items();
    std::map<std::string, int> count;
    std::map<std::string, std::pair<graph::Node*, int64_t>> target;
    std::vector<std::string> order;
    struct Target {
        graph::Node* node;
        int64_t index;
    };
    for (const kui::Searchable_List_Item& it : items) {
        const std::string label(it.label);
        count[label]++;
        order.push_back(label);
        const auto* t = static_cast<const Target*>(it.data);
        target[label] = {t->node, t->index};
        EXPECT_EQ(label.find('#'), std::string::npos) << label;   // no row of text or buttons
        EXPECT_TRUE(it.detail.empty()) << label;
    }
    ASSERT_FALSE(order.empty());
    EXPECT_EQ(order.front(), "Smoke");
    EXPECT_EQ(target["Smoke"], std::make_pair(smoke, int64_t(-1)));
    // The label override names the parameter; the attention row counts once.
    EXPECT_EQ(count["Smoke \u203a Simulation \u203a Fire Mode"], 1);
    EXPECT_EQ(target["Smoke \u203a Simulation \u203a Fire Mode"], std::make_pair(smoke, index_of(smoke, "simulation_mode")));
    EXPECT_EQ(count["Smoke \u203a Time Control \u203a Looping Mode"], 1);
    // The unlabelled node goes by its kind's label; without tabs two parts.
    const std::string ground_name(ground->info->label);
    EXPECT_EQ(count[ground_name], 1);
    EXPECT_EQ(target[ground_name + " \u203a Ground distance"], std::make_pair(ground, index_of(ground, "ground_distance")));
    EXPECT_LT(std::find(order.begin(), order.end(), "Smoke \u203a Time Control \u203a Looping Mode") - order.begin(),
              std::find(order.begin(), order.end(), ground_name) - order.begin());
    // Nodes inside subgraphs are not the top level's: nothing else is listed.
    for (const std::string& label : order)
        EXPECT_TRUE(label.starts_with("Smoke") || label.starts_with(ground_name)) << label;
}

// The palette lists the parameters a tab names, each once under its own
// label; a widget entry ("#filepath", "#import_file", ...) names no parameter
// and lists none of the texts its row draws.
TEST_F(Parameter_Palette, ListsTheTabsParameterEntriesAndNoWidgetEntry) {
    graph::Context* g = cm::app().current->graph;
    struct Case {
        const char* kind;
        const char* key;
        int listed;
    };
    const Case cases[] = {{"Node_Render", "directory", 0},     {"Node_Render", "filename", 0},
                          {"Node_Export_VDB", "filename", 0},  {"Node_Export_VDB", "density_name", 1},
                          {"Node_Import", "filename", 0},      {"Node_Camera", "backplate_filename", 0},
                          {"Node_Camera", "use_back_plate", 1}};
    for (const Case& c : cases) {
        graph::Node* n = graph::new_node(&app_test::registry(), app_test::kind(c.kind));
        ASSERT_NE(n, nullptr) << c.kind;
        graph::add_node_without_selecting(g, n);
        if (std::string_view(c.kind) == "Node_Camera") graph::node_data<nodes::Node_Camera>(n)->use_back_plate = true;
        struct Target {
            graph::Node* node;
            int64_t index;
        };
        int found = 0;
        for (const kui::Searchable_List_Item& it : cm::parameter_palette_items()) {
            const auto* t = static_cast<const Target*>(it.data);
            if (t->node == n && t->index == index_of(n, c.key)) {
                ++found;
                EXPECT_TRUE(std::string_view(it.label).ends_with(graph::get_parameter_label(n, t->index))) << it.label;
            }
        }
        EXPECT_EQ(found, c.listed) << c.kind << " " << c.key;
    }
}

TEST_F(Parameter_Palette, ChoosingActivatesTheNodeAndAsksForTheParameter) {
    step();
    graph::Context* g = cm::app().current->graph;
    ASSERT_EQ(g->active_node_id, 0u);
    const int32_t top = g->top_z_index;
    ASSERT_NE(smoke->z_index, top);
    // The node's own item: active and raised, no parameter asked for.
    choose("Smoke");
    EXPECT_TRUE(ctx->io.shortcuts.performed.count("switch-tab-to-parameters"));
    step();
    EXPECT_EQ(g->active_node_id, smoke->id);
    EXPECT_EQ(smoke->z_index, top + 1);
    EXPECT_EQ(cm::app().window.show_parameter_request->parameter_id, -1);
    // The search text stays between openings: rub it out, then a parameter.
    kui::perform_shortcut(ctx, "open-parameter-palette");
    for (int i = 0; i < 4; i++) step();
    for (int i = 0; i < 5; i++) {
        kui::input_key_down(ctx, kui::Key::Backspace);
        step();
        kui::input_key_up(ctx, kui::Key::Backspace);
        step();
    }
    choose("Ground distance");
    step();
    EXPECT_EQ(g->active_node_id, ground->id);
    EXPECT_EQ(ground->z_index, top + 2);
    // Node Details is asked to show the parameter, highlighted from now.
    EXPECT_EQ(cm::app().window.show_parameter_request->parameter_id, index_of(ground, "ground_distance"));
    EXPECT_GT(cm::app().window.show_parameter_request->time, 0);
    const kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "Parameter Palette"), kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    EXPECT_FALSE(w->open);
}

TEST_F(Main_Window, DraggingAPanelByItsSectionGripDocksItBesideTheTarget) {
    step();
    step();
    const pt::Panel_Tree& tree = cm::app().config.store->panel_tree;
    const auto rect_of = [&](std::string_view name) { return tree.rects.at(tree.handles.at(pt::panel_id(name))); };
    const kui::Rect graph = rect_of("graph"), viewport = rect_of("viewport"), parameters = rect_of("parameters");
    // The grip is the header's first cell; the drop goes to the viewport's left edge.
    const int gx = graph.x + 9, gy = graph.y + 12;
    h->move(gx, gy);
    step();
    step();
    h->press(gx, gy);
    step();
    EXPECT_NE(tree.dragged, 0);
    const int tx = viewport.x + 5, ty = viewport.y + viewport.h / 2;
    h->move(tx, ty);
    step();
    step();
    h->release(tx, ty);
    step();
    step();
    EXPECT_EQ(tree.dragged, 0);
    const kui::Rect g = rect_of("graph"), v = rect_of("viewport"), p = rect_of("parameters");
    EXPECT_EQ(g.x, 0);
    EXPECT_EQ(g.y, viewport.y);
    EXPECT_GT(v.x, g.x);
    EXPECT_EQ(v.y, viewport.y);
    // The two share the old viewport's width, one divider between them.
    EXPECT_EQ(g.w + ctx->style.size(kui::Size_Id::Divider) + v.w, viewport.w);
    EXPECT_EQ(p.x, parameters.x);
    EXPECT_EQ(p.y, graph.y);                  // the parameters take the whole right column
    EXPECT_EQ(p.h, parameters.y + parameters.h - graph.y);
}

TEST_F(Main_Window, EveryIconTheWindowDrawsIsInTheBuiltInSet) {
    kui::init_icons(ctx);
    kui_renderer::Image atlas = kui::bake_icons(ctx);
    std::set<std::string> drawn;
    const auto collect = [&] {
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Icon) drawn.insert(it.str);
    };
    // The project view with the Help menu open, the software cursor on.
    cm::app().run.command_flags->show_software_cursor = true;
    step();
    click("Help");
    collect();
    // The unsaved-changes question.
    cm::app().current->saved_version = ~uint64_t(0);
    cm::ask_unsaved_changes([] {});
    for (int i = 0; i < 4; i++) step();   // an auto-sized window shows its content once sized
    collect();
    ASSERT_TRUE(cm::dialog_shown());
    cm::answer_dialog(1);   // "Cancel"
    // The information windows and a palette.
    for (const char* title : {"Release Notes", "About", "3rd Party Licenses", "Command Palette"}) {
        cm::app().window_to_open = title;
        for (int i = 0; i < 4; i++) step();
        collect();
        kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, title), kui::Widget_Flag::No_Create);
        ASSERT_NE(w, nullptr) << title;
        w->open = false;
    }
    // The home screen.
    cm::app().show_home_screen = true;
    step();
    step();
    collect();
    for (const char* name : {"logo", "home", "close", "maximize", "minimize", "section_drag", "external_link_small",
                             "popup_warning", "back", "software_cursor", "release_notes_logo"})
        EXPECT_TRUE(drawn.count(name)) << name << " not drawn";
    for (const std::string& name : drawn) EXPECT_EQ(kui::get_icon(ctx, name).id, name) << name << " is missing";
    kui_renderer::destroy_image(&atlas);
}

TEST_F(Main_Window, TheHomeScreenShowsTheRecentProjectsAsCardsNewestFirst) {
    kui::init_icons(ctx);
    kui_renderer::Image atlas = kui::bake_icons(ctx);
    std::vector<std::string> paths;
    for (const char* name : {"older.cindr", "newer.cindr"}) {
        cm::Project* made = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
        paths.push_back(exe.path(name));
        ASSERT_TRUE(cm::dump_project(made, paths.back()));
        cm::delete_project(made);
    }
    std::filesystem::last_write_time(paths[0], std::filesystem::file_time_type::clock::now() - std::chrono::hours(2) -
                                                   std::chrono::minutes(5));
    cm::app().preferences.recent_projects = {"/gone/missing.cindr", paths[0], paths[1]};
    cm::app().show_home_screen = true;
    // Wide enough for three cards beside the navigation column.
    ctx->io.window_size = {1600, 900};
    step();
    step();
    // Cards are named after the file without its extension.
    const kui::Rect newer = text("Newer"), older = text("Older"), missing = text("Missing");
    ASSERT_GE(newer.x, 0);
    ASSERT_GE(older.x, 0);
    ASSERT_GE(missing.x, 0);
    // One row of cards: newest first, left to right.
    EXPECT_EQ(newer.y, older.y);
    EXPECT_LT(newer.x, older.x);
    EXPECT_LT(older.x, missing.x);
    EXPECT_TRUE(shown("just now"));
    EXPECT_TRUE(shown("2 hours ago"));
    int time_texts = 0;
    for (const kui::Lookup_Item& it : ctx->lookup.items)
        time_texts += it.type == kui::Lookup_Item_Type::Text && (it.str.ends_with(" ago") || it.str == "just now");
    // A missing file's time is 0: it reads as days since 1970.
    EXPECT_EQ(time_texts, 3);
    bool epoch = false;
    for (const kui::Lookup_Item& it : ctx->lookup.items)
        epoch |= it.type == kui::Lookup_Item_Type::Text && it.str.ends_with(" days ago") &&
                 std::atoll(it.str.c_str()) > 20000;
    EXPECT_TRUE(epoch);
    // Projects without a preview show the placeholder.
    int placeholders = 0;
    for (const kui::Lookup_Item& it : ctx->lookup.items)
        placeholders += it.type == kui::Lookup_Item_Type::Icon && it.str == "file_logo_large";
    EXPECT_EQ(placeholders, 3);
    // A click on a card's picture opens that project and leaves the home screen.
    click_at(older.x + older.w / 2, older.y - 60);
    ASSERT_NE(cm::app().current, nullptr);
    EXPECT_EQ(cm::app().current->path, paths[0]);
    EXPECT_FALSE(cm::app().show_home_screen);
    kui_renderer::destroy_image(&atlas);
}

TEST_F(Main_Window, TheDebugPanelBesideTheWorkspaceShowsTheProjectAndTheMounts) {
    cm::app().config.store->debug = true;  // the debug panel is a developer's switch
    ctx->kio_ctx = &exe.ctx;
    // Wide enough for the panel's label and value columns.
    ctx->io.window_size = {1920, 1080};
    step();
    kui::perform_shortcut(ctx, "toggle-debug");
    step();
    step();
    ASSERT_TRUE(cm::app().run.command_flags->show_debug);
    // The workspace keeps the left 80 %: the panels end before it.
    const pt::Panel_Tree& tree = cm::app().config.store->panel_tree;
    const kui::Rect graph = tree.rects.at(tree.handles.at(pt::panel_id("graph")));
    EXPECT_LE(graph.x + graph.w, 1536);
    EXPECT_GE(graph.x + graph.w, 1510);
    const kui::Rect header = text("Undo/Redo");
    ASSERT_GE(header.x, 1536);
    // Sections are closed until clicked.
    EXPECT_FALSE(shown("Node Count"));
    click("Undo/Redo");
    click("Graph");
    const kui::Rect nodes = text("Node Count");
    ASSERT_GE(nodes.x, 1536);
    const std::string count = std::to_string(cm::app().current->graph->nodes.size());
    EXPECT_TRUE(shown(count));
    EXPECT_TRUE(shown("Total States"));
    EXPECT_FALSE(shown("exe"));
    click("Filesystem");
    EXPECT_TRUE(shown("exe"));
    EXPECT_TRUE(shown("Dialog Providers"));
    // The worker pool follows the "Threads" slider while its section is open.
    kts::Context pool;
    ASSERT_TRUE(kts::init(pool, 2));
    ctx->kts_ctx = &pool;
    click("Scheduler");
    EXPECT_TRUE(shown(" 1:"));
    EXPECT_FALSE(shown(" 2:"));
    EXPECT_EQ(pool.threads.size(), 2u) << "the slider starts at the pool's count";
    const kui::Rect threads = text("Threads");
    ASSERT_GE(threads.x, 0);
    const int y = threads.y + threads.h / 2, x = threads.x + 200;
    h->move(x, y);
    step();
    h->press(x, y);
    step();
    for (int i = 1; i <= 4; i++) {
        h->move(x - 150 * i, y);
        step();
    }
    h->release(x - 600, y);
    step();
    // A worker told to leave goes when it next wakes.
    for (int i = 0; i < 500 && pool.threads.size() != 1; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        step();
    }
    step();
    EXPECT_EQ(pool.threads.size(), 1u);
    EXPECT_FALSE(shown(" 1:"));
    ctx->kts_ctx = nullptr;
    kts::fini(pool);
    kui::perform_shortcut(ctx, "toggle-debug");
    step();
    step();
    EXPECT_FALSE(shown("Node Count"));
}

TEST_F(Main_Window, ACardOfAProjectWithAPreviewShowsItInPlaceOfThePlaceholder) {
    kui::init_icons(ctx);
    kui_renderer::Image icon_atlas = kui::bake_icons(ctx);
    // The preview is decoded through the asset context.
    kts::Context pool;
    ASSERT_TRUE(kts::init(pool, 1));
    kam::Context assets;
    ASSERT_TRUE(kam::init(&assets, &pool, &exe.ctx));
    ctx->renderer.kam_ctx = &assets;
    ctx->kts_ctx = &pool;  // the previews are read on the pool
    // A 2 x 2 flipbook of 4 x 2 pixels, written as PNG by the asset writer.
    kam::Image_Result image = kam::image_new("preview");
    ASSERT_TRUE(image.ok);
    std::vector<uint8_t> pixels(4 * 2 * 4, 200);
    ASSERT_TRUE(kam::image_add_layer(image.image, "rgba", kam::Image_Format::RGBA_UNORM8, 4, 2, pixels,
                                     kam::Image_Data_Mode::COPY)
                    .ok);
    kio::Stream_Result s = kio::open_path(&exe.ctx, "mem:///preview.png", kio::File_Flag::WRITE | kio::File_Flag::CREATE);
    ASSERT_TRUE(s.ok);
    ASSERT_TRUE(kam::image_write_png(&assets, s.stream, image.image, 0));
    kio::stream_close(s.stream);
    kam::image_free(image.image);
    kio::Bytes_Result png = kio::read_entire_file(&exe.ctx, "mem:///preview.png");
    ASSERT_TRUE(png.ok);
    cm::Project* made = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
    made->thumbnail = cm::load_thumbnail_custom(std::span<const uint8_t>(png.data.data(), png.data.size()));
    made->thumbnail->frame_count = 4;
    made->thumbnail->columns = 2;
    made->thumbnail->rows = 2;
    const std::string with_preview = exe.path("preview.cindr");
    ASSERT_TRUE(cm::dump_project(made, with_preview));
    cm::delete_project(made);
    kio::remove(&exe.ctx, "mem:///preview.png");

    cm::app().preferences.recent_projects = {"/gone/missing.cindr", with_preview};
    cm::app().show_home_screen = true;
    // Read off the main thread: the card shows the placeholder until its preview is ready.
    const auto placeholders = [&] {
        int n = 0;
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            n += it.type == kui::Lookup_Item_Type::Icon && it.str == "file_logo_large";
        return n;
    };
    for (int i = 0; i < 3; i++) step();
    const bool named = shown("Preview");
    for (int i = 0; i < 2000 && placeholders() != 1; i++) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        step();
    }
    EXPECT_TRUE(named);
    EXPECT_EQ(placeholders(), 1);  // only the missing project's card
    // Back in the project view the thumbnails are let go.
    cm::app().show_home_screen = false;
    step();
    ctx->renderer.kam_ctx = nullptr;
    ctx->kts_ctx = nullptr;
    kam::fini(&assets);
    kts::fini(pool);
    kui_renderer::destroy_image(&icon_atlas);
}

TEST_F(Main_Window, ATemplateOfTheProgramFolderOpensAsAnUntitledProject) {
    std::filesystem::create_directories(exe.path("templates"));
    cm::Project* made = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
    for (int i = 0; i < 3; ++i)
        graph::add_node_without_selecting(made->graph, graph::new_node(&app_test::registry(), app_test::kind("Node_Camera")));
    ASSERT_TRUE(cm::dump_project(made, exe.path("templates/Campfire.cindr")));
    cm::delete_project(made);
    cm::app().show_home_screen = true;
    step();
    step();
    ASSERT_TRUE(shown("Start From"));
    const kui::Rect name = text("Campfire");
    ASSERT_GE(name.x, 0);
    EXPECT_FALSE(shown("Recent Projects"));   // none yet
    click_at(name.x + name.w / 2, name.y - 60);
    ASSERT_NE(cm::app().current, nullptr);
    EXPECT_EQ(cm::app().current->graph->nodes.size(), 3u);
    EXPECT_EQ(cm::app().current->path, "");   // saving asks for a file
    EXPECT_FALSE(cm::app().show_home_screen);
    EXPECT_FALSE(cm::dialog_shown());
}
namespace {

// The display switches performed in the main window land in the one record
// the global commands keep, once per press; "toggle-debug" only with the
// debug preference on.
TEST_F(Main_Window, DisplaySwitchesFlipTheGlobalCommandsFlagsOnce) {
    struct Case {
        const char* command;
        bool debug_preference;
        bool cm::Command_Flags::*flag;
        bool after;
    } cases[] = {
        {"toggle-software-cursor", false, &cm::Command_Flags::show_software_cursor, true},
        {"toggle-input-feedback", false, &cm::Command_Flags::show_input_feedback, true},
        {"toggle-debug", false, &cm::Command_Flags::show_debug, false},
        {"toggle-debug", true, &cm::Command_Flags::show_debug, true},
    };
    for (const Case& c : cases) {
        *cm::app().run.command_flags = cm::Command_Flags{};
        cm::app().config.store->debug = c.debug_preference;
        step();
        kui::perform_shortcut(ctx, c.command);
        step();
        step();
        EXPECT_EQ((*cm::app().run.command_flags).*c.flag, c.after) << c.command << " debug " << c.debug_preference;
    }
}

}  // namespace

namespace {

// The viewport's Cameras menu beside the section's tabs: the button names the
// viewed camera; picking a camera looks through it and stops a camera swing,
// "Default" goes back to the project's own camera.
TEST_F(Main_Window, TheCamerasMenuPicksTheViewedCamera) {
    // A project of two cameras, the first one named.
    cm::Project* p = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
    cm::delete_project(cm::app().current);
    cm::app().current = p;
    std::vector<graph::Node*> cams;
    for (int i = 0; i < 2; ++i) {
        cams.push_back(graph::new_node(&app_test::registry(), app_test::kind("Node_Camera")));
        graph::add_node_without_selecting(p->graph, cams.back());
    }
    cams[0]->label = "Close-up";
    p->current_camera_id = p->default_camera ? p->default_camera->id : 0;
    step();
    click("Default");
    EXPECT_TRUE(shown("Close-up"));
    p->camera_transition.active = true;
    click("Camera 2");
    EXPECT_EQ(p->current_camera_id, cams[1]->id);
    EXPECT_FALSE(p->camera_transition.active);
    step();
    EXPECT_TRUE(shown("Camera 2"));   // the button now names it
    click("Camera 2");
    click("Default");
    EXPECT_EQ(p->current_camera_id, p->default_camera ? p->default_camera->id : 0);
}

// The release notes are a link document: a link line of the built-in notes
// performs its command (here it opens the preferences).
TEST_F(Main_Window, TheReleaseNotesLinkOpensThePreferences) {
    cm::app().window_to_open = "Release Notes";
    for (int i = 0; i < 4; i++) step();  // the auto-sized window shows its content once sized
    EXPECT_TRUE(shown("1.2.5"));
    const std::string link = "Choose your camera controls in the preferences";
    ASSERT_TRUE(shown(link));
    EXPECT_FALSE(shown("shortcut://open-preferences"));  // the target stays hidden
    const kui::Window* prefs = window_in_root("Preferences");
    EXPECT_TRUE(prefs == nullptr || !prefs->open);
    click(link);
    for (int i = 0; i < 3; i++) step();
    prefs = kui::get_window_by_id(ctx, kui::get_id(ctx, "Preferences"), kui::Widget_Flag::No_Create);
    ASSERT_NE(prefs, nullptr);
    EXPECT_TRUE(prefs->open);
    EXPECT_EQ(prefs->last_frame, ctx->current_frame);
}

// In a 1024 x 640 window the release notes show whole on screen, their
// text scrolling inside; at 1280 x 720 they keep their full height.
TEST_F(Main_Window, TheReleaseNotesWindowStaysOnScreenInASmallWindow) {
    for (const std::array<int, 2> size : {std::array<int, 2>{1024, 640}, std::array<int, 2>{1280, 720}}) {
        ctx->io.window_size = size;
        cm::app().window_to_open = "Release Notes";
        for (int i = 0; i < 6; i++) step();
        kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "Release Notes"), kui::Widget_Flag::No_Create);
        ASSERT_TRUE(w && w->open) << size[0];
        EXPECT_GE(w->rect.y, 0) << size[0];
        EXPECT_LT(w->rect.y + w->rect.h, size[1]) << size[0];
        // The body's content ends inside the window (its outline not cut).
        const int32_t content = w->panel.content_size[1];
        EXPECT_LE(content, w->rect.h - ctx->style.size(kui::Size_Id::Title_Height)) << size[0];
        EXPECT_TRUE(shown("1.2.5")) << size[0];
        w->open = false;
        step();
    }
}

// The project notes are a link document too: headings and bullets, a
// "project://" link opens that project; a command that the shortcut table
// does not hold is never run.
TEST_F(Main_Window, AProjectLinkInTheNotesOpensThatProject) {
    cm::register_default_shortcuts(ctx->io.shortcuts);
    cm::Project* made = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
    graph::add_node_without_selecting(made->graph,
                                      graph::new_node(&app_test::registry(), app_test::kind("Node_Camera")));
    const std::string other = exe.path("other_shot.cindr");
    ASSERT_TRUE(cm::dump_project(made, other));
    cm::delete_project(made);
    cm::app().current->settings.notes_text =
        "# Shots\n- the wide shot is this one\nproject://" + other + "##Open the close-up\nshortcut://erase-all##Erase";
    cm::app().window_to_open = "Project Notes";
    for (int i = 0; i < 3; i++) step();
    EXPECT_TRUE(shown("Shots"));
    EXPECT_TRUE(shown("the wide shot is this one"));
    click("Erase");
    EXPECT_EQ(kui::pending_link_command(ctx), "");
    EXPECT_FALSE(cm::dialog_shown());
    click("Open the close-up");
    for (int i = 0; i < 3; i++) step();
    ASSERT_NE(cm::app().current, nullptr);
    EXPECT_EQ(cm::app().current->path, other);
    EXPECT_EQ(cm::app().current->graph->nodes.size(), 1u);
}

// A file dropped on the graph panel's empty space becomes a node of the kind
// that reads it, handed the file; a file no kind reads (glTF, VDB) is refused
// with a message naming it and the kinds of file that can be imported.
TEST_F(Main_Window, AFileDroppedOnTheGraphBecomesANodeOrIsIgnored) {
    cm::Project* p = cm::app().current;
    step();
    step();
    // The project opened framed, zoomed out; the drops below land at zoom 1.
    kui::perform_shortcut(ctx, "reset-graph-zoom");
    step();
    step();
    const kui_graph_graph::Graph_State* s = kui_graph_graph::find_graph_state(ctx, p->graph);
    ASSERT_NE(s, nullptr);
    const kui::Rect area = s->area;
    ASSERT_GT(area.w, 500);
    struct Case {
        std::string file;
        std::string_view kind;  // empty: refused
    };
    const Case cases[] = {{"cube.obj", "Node_Import"}, {"ship.gltf", ""}, {"fog.vdb", ""}, {"take.ABC", "Node_Import"}};
    // Empty places of the graph along its bottom edge, one for each new node.
    int x = area.x + 30;
    const int y = area.y + area.h - 30;
    std::vector<graph::Node*> made;
    const auto drop_at = [&](int px, int py, const std::string& path) {
        h->move(px, py);
        step();
        ctx->io.dropped_files = {path};
        step();
        step();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const size_t before = p->graph->nodes.size();
        const std::string path = exe.path(c.file);
        drop_at(x, y, path);
        if (c.kind.empty()) {
            // A file no node kind takes is ignored: no node, no message.
            EXPECT_EQ(p->graph->nodes.size(), before);
            EXPECT_FALSE(cm::dialog_shown());
            continue;
        }
        EXPECT_FALSE(cm::dialog_shown());
        ASSERT_EQ(p->graph->nodes.size(), before + 1);
        made.push_back(p->graph->nodes.back());
        EXPECT_TRUE(graph::node_is_kind(made.back(), c.kind));
        EXPECT_EQ(graph::node_data<nodes::Node_Import>(made.back())->filename, path);
        x += 250;
    }
    // Dropped on an Import node, a model replaces its file; nothing new is made.
    ASSERT_FALSE(made.empty());
    step();
    // The node's part inside the graph area (it was made at the bottom edge).
    const kui::Rect on = s->rect_cache.at(made[0]);
    const int on_y = on.y + std::min(on.h, area.y + area.h - on.y) / 2;
    const size_t before = p->graph->nodes.size();
    drop_at(on.x + on.w / 2, on_y, exe.path("other.obj"));
    EXPECT_EQ(p->graph->nodes.size(), before);
    EXPECT_EQ(graph::node_data<nodes::Node_Import>(made[0])->filename, exe.path("other.obj"));
    EXPECT_FALSE(cm::dialog_shown());
}

// A file dropped onto the view of a Camera node becomes its backplate, from
// its first frame, and its folder the backplate folder; dropped onto the
// project's own camera, or beside the view, it changes nothing. While the
// pointer is over the view the status bar lists the camera's mouse controls.
TEST_F(Main_Window, AFileDroppedOntoTheViewOfACameraBecomesItsBackplate) {
    cm::Project* p = cm::app().current;
    ASSERT_TRUE(p->graph);
    graph::Node* node = graph::new_node(&app_test::registry(), app_test::kind("Node_Camera"));
    graph::add_node_without_selecting(p->graph, node);
    auto* cam = graph::node_data<nodes::Node_Camera>(node);
    cam->backplate_first_frame = 12;
    step();
    const cm::Viewport_Rect view = cm::app().viewport_rect;
    ASSERT_GT(view.width, 100) << "the graph still shows its set-up hints instead of the view";
    const std::string plate = exe.path("plates/street.png");
    const auto drop_at = [&](int x, int y, std::string path) {
        h->move(x, y);
        step();
        ctx->io.dropped_files = {exe.path("plates/first.png"), std::move(path)};
        step();
    };
    // The project's own camera takes no backplate.
    p->current_camera_id = p->default_camera ? p->default_camera->id : 0;
    drop_at(view.x + view.width / 2, view.y + view.height / 2, plate);
    EXPECT_TRUE(cam->backplate_filename.empty());
    EXPECT_TRUE(graph::node_data<nodes::Node_Camera>(p->default_camera)->backplate_filename.empty());

    p->current_camera_id = node->id;
    drop_at(view.x + view.width / 2, view.y + view.height / 2, plate);
    EXPECT_EQ(cam->backplate_filename, plate);  // the last of the dropped files
    EXPECT_TRUE(cam->use_back_plate);
    EXPECT_EQ(double(cam->backplate_first_frame), 0.0);
    const std::string& folder = cm::app().preferences.last_directories[size_t(cm::Last_Directory_Type::Backplate)];
    EXPECT_NE(folder.find("plates"), std::string::npos) << folder;
    EXPECT_EQ(folder.find("street"), std::string::npos) << folder;
    // The default mouse scheme's hints in the status bar.
    EXPECT_TRUE(shown("Camera Rotate"));
    EXPECT_TRUE(shown("Camera Pan"));

    // Beside the view (over the graph panel's half) a drop leaves it alone.
    drop_at(view.x + view.width + 200, view.y + view.height / 2, exe.path("plates/other.png"));
    EXPECT_EQ(cam->backplate_filename, plate);
    EXPECT_FALSE(shown("Camera Rotate"));
}

}  // namespace

namespace {

// The floating viewport shows only while another panel fills the window; its
// close button turns the preference off.
TEST_F(Main_Window, TheFloatingViewportShowsWhileAnotherPanelIsFullscreen) {
    kui::init_icons(ctx);
    kui_renderer::Image atlas = kui::bake_icons(ctx);
    const kui::Id id = kui::get_id(ctx, "Viewport");
    auto drawn_now = [&] {
        kui::Window* w = kui::get_window_by_id(ctx, id, kui::Widget_Flag::No_Create);
        return w && w->last_frame == ctx->current_frame;
    };
    cm::app().config.store->show_floating_viewport = false;
    kui::fullscreen_panel = 1;
    step();
    EXPECT_FALSE(drawn_now()) << "the preference is off";
    cm::app().config.store->show_floating_viewport = true;
    kui::fullscreen_panel = 0;
    step();
    EXPECT_FALSE(drawn_now()) << "the viewport panel is visible";
    EXPECT_TRUE(cm::app().config.store->show_floating_viewport);
    kui::fullscreen_panel = 3;
    step();
    EXPECT_FALSE(drawn_now()) << "the viewport itself is fullscreen";
    for (const uint64_t full : {1, 2, 4}) {
        kui::fullscreen_panel = full;
        step();
        EXPECT_TRUE(drawn_now()) << full;
    }
    kui::Window* w = kui::get_window_by_id(ctx, id, kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    // 400 x 300 at the top right, 84 down.
    EXPECT_EQ(w->rect.w, kui::unit_to_pixels(ctx, kui::Unit(400)));
    EXPECT_EQ(w->rect.h, kui::unit_to_pixels(ctx, kui::Unit(300)));
    EXPECT_EQ(w->rect.x + w->rect.w + ctx->style.size(kui::Size_Id::Content_Padding_X), 1280);
    EXPECT_EQ(w->rect.y, kui::unit_to_pixels(ctx, kui::Unit(84)));
    // It holds the view the viewport panel shows.
    EXPECT_GT(cm::app().viewport_rect.width, 300);
    EXPECT_GE(cm::app().viewport_rect.y, w->rect.y + 24);
    // Its close button.
    kui::Rect close{-1, -1, 0, 0};
    for (const kui::Lookup_Item& it : ctx->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Icon && it.str == "close" && kui::point_in_rect({it.rect.x, it.rect.y}, w->rect))
            close = it.rect;
    ASSERT_GE(close.x, 0);
    click_at(close.x + close.w / 2, close.y + close.h / 2);
    EXPECT_FALSE(cm::app().config.store->show_floating_viewport);
    step();
    EXPECT_FALSE(drawn_now());
    kui_renderer::destroy_image(&atlas);
}

// A title written before the floating windows are drawn opens its window in
// the same frame, centred on top of the others; a node's parameter window
// starts at 80 % of a small application window.
TEST_F(Main_Window, WindowsOpenByTitleCentredOnTop) {
    ctx->io.window_size = {900, 500};
    step();
    graph::Node* node = cm::app().current->graph->nodes.front();
    const std::string title = cm::parameter_window_title(node);
    EXPECT_EQ(title, std::string(node->label.empty() ? node->info->label : node->label) + "###parameters:" +
                         std::to_string(node->id));
    cm::app().window_to_open = title;
    step();
    EXPECT_TRUE(cm::app().window_to_open.empty());
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, title), kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->open);
    EXPECT_EQ(w->last_frame, ctx->current_frame) << "drawn in the frame it was opened";
    EXPECT_EQ(w->rect.w, std::min(kui::unit_to_pixels(ctx, kui::Unit(800)), 720));
    EXPECT_EQ(w->rect.h, 400);
    EXPECT_EQ(w->rect.x, (900 - w->rect.w) / 2);
    EXPECT_EQ(w->rect.y, (500 - w->rect.h) / 2);
    EXPECT_EQ(w->z_index, ctx->top_z_index);
    // Renaming the node keeps its window.
    node->label = "Renamed";
    EXPECT_EQ(kui::get_id(ctx, cm::parameter_window_title(node)), kui::get_id(ctx, title));
    // A press inside makes its panel the one shortcuts act on.
    const int cx = w->rect.x + w->rect.w / 2, cy = w->rect.y + w->rect.h / 2;
    h->move(cx, cy);
    step();
    step();
    h->press(cx, cy);
    step();
    h->release(cx, cy);
    step();
    EXPECT_EQ(ctx->io.shortcuts.active_panel, &w->panel);
    // Moved by the user and opened again: back in the middle, on top of a newer window.
    w->rect.x = 5;
    cm::app().window_to_open = "Project Notes";
    step();
    cm::app().window_to_open = title;
    step();
    EXPECT_EQ(w->rect.x, (900 - w->rect.w) / 2);
    EXPECT_EQ(w->z_index, ctx->top_z_index);
    // A title naming no top-level node makes a window state that is never drawn.
    const std::string stray = "Stray###parameters:12345";
    cm::app().window_to_open = stray;
    step();
    kui::Window* s = kui::get_window_by_id(ctx, kui::get_id(ctx, stray), kui::Widget_Flag::No_Create);
    ASSERT_NE(s, nullptr);
    EXPECT_NE(s->last_frame, ctx->current_frame);
}

// A project opens with its graph framed: the new editor zooms out until its
// nodes fit beside each other and centres their bounding box, so no node is
// cut at the left or right; a later "center-graph" only centres.
// Opened in the project view, or while the home screen shows (as at the
// start) and seen after "Return to Project".
TEST_F(Main_Window, AnOpenedGraphIsFramedOnItsNodes) {
    for (const bool behind_the_home_screen : {false, true}) {
        SCOPED_TRACE(behind_the_home_screen ? "opened behind the home screen" : "opened in the project view");
        cm::new_project(true);
        if (behind_the_home_screen) {
            cm::app().show_home_screen = true;
            for (int i = 0; i < 3; i++) step();
            click("Return to Project");
            ASSERT_FALSE(cm::app().show_home_screen);
        }
        for (int i = 0; i < 3; i++) step();
        graph::Context* g = cm::app().current->graph;
        const kui_graph_graph::Graph_State* s = kui_graph_graph::find_graph_state(ctx, g);
        ASSERT_NE(s, nullptr);
        EXPECT_LT(s->zoom, 1.0) << "the default graph is wider than a quarter of the window at zoom 1";
        EXPECT_GE(s->zoom, kui_graph_graph::MIN_ZOOM);
        int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
        for (graph::Node* n : g->nodes) {
            const auto it = s->rect_cache.find(n);
            ASSERT_NE(it, s->rect_cache.end());
            x0 = std::min(x0, it->second.x), x1 = std::max(x1, it->second.x + it->second.w);
            y0 = std::min(y0, it->second.y), y1 = std::max(y1, it->second.y + it->second.h);
        }
        const kui::Rect a = s->area;
        EXPECT_GE(x0, a.x) << "cut at the left";
        EXPECT_LE(x1, a.x + a.w) << "cut at the right";
        EXPECT_NEAR((x0 + x1) / 2, a.x + a.w / 2, 4) << "centred across";
        EXPECT_NEAR((y0 + y1) / 2, a.y + a.h / 2, 4) << "centred up and down";
        // The shortcut's centring keeps the zoom.
        const double zoom = s->zoom;
        kui::perform_shortcut(ctx, "center-graph");
        step();
        EXPECT_EQ(s->zoom, zoom);
    }
}

// File > Import's node lands in view: after the frames the view takes to
// follow it, the new node's rectangle lies inside the graph area.
TEST_F(Main_Window, AnImportedNodeIsPlacedInTheGraphsView) {
    const std::string obj = std::string(CINDROVA_UI_TEST_DATA) + "/cube.obj";
    for (int i = 0; i < 3; i++) step();
    graph::Context* g = cm::app().current->graph;
    graph::Node* n = cm::add_node_for_file(ctx, g, obj);
    ASSERT_NE(n, nullptr);
    for (int i = 0; i < 3; i++) step();
    const kui_graph_graph::Graph_State* s = kui_graph_graph::find_graph_state(ctx, g);
    ASSERT_NE(s, nullptr);
    const auto it = s->rect_cache.find(n);
    ASSERT_NE(it, s->rect_cache.end());
    const kui::Rect r = it->second, a = s->area;
    EXPECT_GE(r.x, a.x);
    EXPECT_GE(r.y, a.y);
    EXPECT_LE(r.x + r.w, a.x + a.w);
    EXPECT_LE(r.y + r.h, a.y + a.h);
}

// The Export Variations window's warning shows whole: a message longer than
// its cell beside the buttons wraps onto lines that all end inside the
// window, and its words read in order.
TEST_F(Main_Window, TheExportVariationsWarningShowsWholeOnItsLines) {
    cm::install_variation_exporter();
    struct Uninstall {
        ~Uninstall() { variation_exporter::state() = {}; }
    } uninstall;
    const Baked_Icons icons(ctx);
    step();
    cm::app().window_to_open = "Export Variations";
    for (int i = 0; i < 4; i++) step();
    kui::Window* w = kui::get_window_by_id(ctx, kui::get_id(ctx, "Export Variations"), kui::Widget_Flag::No_Create);
    ASSERT_TRUE(w && w->open);
    // The content is one column 650 wide, the rows that fill it included.
    EXPECT_EQ(w->panel.content_size[0], kui::unit_to_pixels(ctx, kui::Unit(650)));
    // The default project's export nodes name no $(variation) in their paths.
    std::string problem;
    for (const kui::Lookup_Item& it : ctx->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Text && it.str.starts_with("\"")) problem = it.str;
    ASSERT_FALSE(problem.empty()) << "no warning drawn";
    // Its lines start where the first does, one under the other.
    const kui::Rect first = ui_test::drawn_text(ctx, problem);
    std::string joined;
    for (const kui::Lookup_Item& it : ctx->lookup.items) {
        if (it.type != kui::Lookup_Item_Type::Text || it.rect.x != first.x || it.rect.y < first.y ||
            it.rect.y > first.y + 4 * first.h)
            continue;
        EXPECT_FALSE(it.str.ends_with("...")) << it.str;
        EXPECT_LE(it.rect.x + it.rect.w, w->rect.x + w->rect.w) << it.str;
        joined += (joined.empty() ? "" : " ") + it.str;
    }
    EXPECT_TRUE(joined.ends_with("node missing $(variation) variable in filename / directory")) << joined;
    // The warning's icon keeps the colour the icon set gives it, as every
    // other "attention_color" does, instead of the text colour.
    kui::Rect icon{-1, -1, 0, 0};
    for (const kui::Lookup_Item& it : ctx->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Icon && it.str == "attention_color") icon = it.rect;
    ASSERT_GE(icon.x, 0) << "no warning icon drawn";
    const auto tints = kui::icons_of(ctx)->colors.find("attention_color");
    ASSERT_NE(tints, kui::icons_of(ctx)->colors.end());
    const uint32_t expected = kui_renderer::color_word(ctx->style.color(tints->second[0]));
    ASSERT_NE(expected, kui_renderer::color_word(ctx->style.color(kui::Color_Id::Text)));
    bool found = false;
    for (const ui_test::Drawn_Primitive& p : ui_test::drawn_primitives(ctx)) {
        if (p.kind != kui_renderer::Prim_Kind::Rect_Textured) continue;
        if (int32_t(p.f32(0)) != icon.x || int32_t(p.f32(4)) != icon.y) continue;
        found = true;
        EXPECT_EQ(p.u32(32), expected);
    }
    EXPECT_TRUE(found) << "the icon's quad is not in the draw list";
    // "Cancel" has no background of its own: a rounded outline in the
    // dimmer colour marks it as a button.
    const kui::Rect cancel = ui_test::drawn_text(ctx, "Cancel");
    ASSERT_GE(cancel.x, 0);
    bool outlined = false;
    for (const ui_test::Drawn_Primitive& p : ui_test::drawn_primitives(ctx)) {
        if (p.kind != kui_renderer::Prim_Kind::Rect_Rounded_Outline) continue;
        const float x = p.f32(0), y = p.f32(4), w = p.f32(8), h = p.f32(12);
        outlined |= p.u32(16) == kui_renderer::color_word(ctx->style.color(kui::Color_Id::Dimmer)) && x <= cancel.x &&
                    y <= cancel.y && x + w >= cancel.x + cancel.w && y + h >= cancel.y + cancel.h;
    }
    EXPECT_TRUE(outlined) << "no outline around Cancel";
}

// The parameters panel on the default project's nodes: the active node's
// rows, the search typed after Ctrl+F over the panel, and the tab switch
// that empties it.
TEST_F(Main_Window, TheParametersPanelListsTheActiveNodeAndItsSearchHidesTheOtherRows) {
    cm::register_default_shortcuts(ctx->io.shortcuts);
    step();
    EXPECT_TRUE(shown("Node Details"));
    EXPECT_TRUE(shown_starting("To view and edit parameters"));
    graph::Context* g = cm::app().current->graph;
    // A node whose list has two parameters with labels of their own words.
    graph::Node* node = nullptr;
    std::string first, second;
    for (graph::Node* n : g->nodes) {
        const std::vector<std::string> tabs = kui_graph_parameters::node_tabs(n);
        const std::vector<int64_t> ids = kui_graph_parameters::get_params(n, tabs.empty() ? "" : tabs[0]);
        if (ids.size() < 2) continue;
        node = n;
        first = std::string(graph::get_parameter_label(n, ids[0]));
        second = std::string(graph::get_parameter_label(n, ids[1]));
        break;
    }
    ASSERT_NE(node, nullptr);
    g->active_node_id = node->id;
    for (int i = 0; i < 3; i++) step();
    EXPECT_TRUE(shown(first)) << first;
    EXPECT_TRUE(shown(second)) << second;
    EXPECT_FALSE(shown_starting("To view and edit parameters"));

    // Ctrl+F over the panel opens its search box; the typed text filters the rows.
    const pt::Panel_Tree& tree = cm::app().config.store->panel_tree;
    const kui::Rect panel = tree.rects.at(tree.handles.at(pt::panel_id("parameters")));
    click_at(panel.x + panel.w - 20, panel.y + panel.h - 20);
    kui::input_key_down(ctx, kui::Key::Left_Ctrl);
    kui::input_key_down(ctx, kui::Key::F);
    kui::input_key_up(ctx, kui::Key::F);
    kui::input_key_up(ctx, kui::Key::Left_Ctrl);
    step();
    step();
    kui::input_text_utf8(ctx, first);
    step();
    step();
    EXPECT_EQ(cm::app().window.parameters_section_state->search_text, first);
    std::string all;
    for (const kui::Lookup_Item& it : ctx->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Text) all += it.str + "|";
    EXPECT_NE(all.find(first), std::string::npos) << all;
    if (first.find(second) == std::string::npos && second.find(first) == std::string::npos) {
        EXPECT_FALSE(shown(second)) << second;
    }

    // A press held in the view makes the viewport's widget active: the one the
    // value widgets stop clamping for.
    const cm::Viewport_Rect v = cm::app().viewport_rect;
    h->move(v.x + v.width / 2, v.y + v.height / 2);
    step();
    step();
    h->press(v.x + v.width / 2, v.y + v.height / 2);
    step();
    EXPECT_EQ(ctx->active_id, cm::app().window.parameters_section_state->viewport_widget_id);
    h->release(v.x + v.width / 2, v.y + v.height / 2);
    step();

    // Any tab pressed empties the search.
    click("Favorites");
    EXPECT_TRUE(cm::app().window.parameters_section_state->search_text.empty());
    click("Node Details");
    EXPECT_TRUE(shown(second));
}

// A node's parameter window lists the node's parameters, as the panel does,
// whichever node is active.
TEST_F(Main_Window, ANodesParameterWindowListsItsParameters) {
    step();
    graph::Context* g = cm::app().current->graph;
    graph::Node* node = nullptr;
    std::string label;
    for (graph::Node* n : g->nodes) {
        const std::vector<std::string> tabs = kui_graph_parameters::node_tabs(n);
        const std::vector<int64_t> ids = kui_graph_parameters::get_params(n, tabs.empty() ? "" : tabs[0]);
        if (ids.empty()) continue;
        node = n;
        label = std::string(graph::get_parameter_label(n, ids[0]));
        break;
    }
    ASSERT_NE(node, nullptr);
    g->active_node_id = 0;
    cm::app().window_to_open = cm::parameter_window_title(node);
    for (int i = 0; i < 3; i++) step();
    const kui::Window* w =
        kui::get_window_by_id(ctx, kui::get_id(ctx, cm::parameter_window_title(node)), kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    const kui::Rect r = text(label);
    ASSERT_GE(r.x, 0) << label;
    EXPECT_TRUE(r.x >= w->rect.x && r.y >= w->rect.y && r.x < w->rect.x + w->rect.w && r.y < w->rect.y + w->rect.h)
        << label << " drawn outside the window";
    // The panel itself still asks for a node (the message wraps at the panel's width).
    EXPECT_TRUE(shown_starting("To view and edit parameters"));
}

// Every command of the default shortcut table, performed alone in a frame
// of the main window, is taken by its handler in that frame, except those
// listed below with the reason they are not taken here. The list must stay
// exact: a listed command that gets its handler fails the test until it is
// taken off.
TEST_F(Main_Window, EveryDefaultShortcutCommandHasAHandler) {
    const std::map<std::string, std::string> not_taken = {};
    // Commands a tab of the viewport takes while it shows: the tab is
    // switched to the frame before.
    const std::map<std::string, std::string> in_tab = {
        {"previous-capture-type", "switch-tab-to-render"}, {"next-capture-type", "switch-tab-to-render"},
        {"previous-export-frame", "switch-tab-to-export"}, {"next-export-frame", "switch-tab-to-export"},
        {"first-export-frame", "switch-tab-to-export"},    {"last-export-frame", "switch-tab-to-export"},
    };
    cm::register_default_shortcuts(ctx->io.shortcuts);
    std::vector<std::string> commands;
    for (const cm::Default_Shortcut& d : cm::default_shortcuts())
        if (std::find(commands.begin(), commands.end(), d.command) == commands.end()) commands.push_back(d.command);
    ASSERT_EQ(commands.size(), 104u);
    for (int i = 0; i < 3; i++) step();
    // The graph editor takes its editing commands while it is the panel the
    // keys go to, which a press in its area makes it.
    const kui_panel_tree::Panel_Tree& tree = cm::app().config.store->panel_tree;
    const kui::Rect graph_panel = tree.rects.at(tree.handles.at(kui_panel_tree::panel_id("graph")));
    click_at(graph_panel.x + 6, graph_panel.y + graph_panel.h - 6);
    if (cm::dialog_shown()) cm::answer_dialog(1);
    std::vector<std::string> lacking, listed_but_taken;
    for (const std::string& c : commands) {
        if (c == "quit" || c == "project-new" || c == "project-open" || c == "project-save" ||
            c == "project-save-as" || c == "project-increment-and-save")
            continue;   // taken, and their dialogs are the File menu tests'
        // The panel under the pointer goes full-window: the pointer rests on
        // the graph panel, clear of the windows the commands before opened,
        // with the palettes closed (they hold the pointer while open).
        if (c == "toggle-fullscreen-under-mouse") {
            for (int i = 0; i < 3; i++) {
                kui::input_key_down(ctx, kui::Key::Escape);
                step();
                kui::input_key_up(ctx, kui::Key::Escape);
                step();
            }
            h->move(graph_panel.x + graph_panel.w - 6, graph_panel.y + graph_panel.h - 6);
            step();
            step();
        }
        const int64_t tab = cm::app().current->viewport_tab;
        if (in_tab.contains(c)) {
            // An earlier command may have given another panel the whole window.
            kui::fullscreen_panel = 0;
            kui::perform_shortcut(ctx, in_tab.at(c));
            step();
        }
        kui::perform_shortcut(ctx, c);
        step();
        // The tab switched to for the command is left again.
        if (in_tab.contains(c)) cm::app().current->viewport_tab = tab;
        // A panel full-window hides the others: each command meets the layout.
        kui::fullscreen_panel = 0;
        // Undo and redo are the per-frame update's.
        cm::Undo_Frame_Input undo_input;
        undo_input.now = h->now;
        cm::handle_project_undo_redo(undo_input);
        const bool taken = !ctx->io.shortcuts.performed.contains(c) &&
                           std::find(cm::app().performed_commands.begin(), cm::app().performed_commands.end(), c) ==
                               cm::app().performed_commands.end();
        ctx->io.shortcuts.performed.clear();
        cm::app().performed_commands.clear();
        if (cm::dialog_shown()) cm::answer_dialog(1);
        // Back to the viewport's scene tab, where the manipulator commands are taken.
        if (in_tab.contains(c)) {
            kui::perform_shortcut(ctx, "switch-tab-to-viewport");
            step();
            ctx->io.shortcuts.performed.clear();
            cm::app().performed_commands.clear();
        }
        // A comment or note command arms the graph's placement tool, which
        // holds the graph's keys until Escape.
        const kui_graph_graph::Graph_State* gs = kui_graph_graph::find_graph_state(ctx, cm::app().current->graph);
        if (gs && gs->placement_active) {
            kui::input_key_down(ctx, kui::Key::Escape);
            step();
            kui::input_key_up(ctx, kui::Key::Escape);
            step();
        }
        const bool listed = not_taken.contains(c);
        if (!taken && !listed) lacking.push_back(c);
        if (taken && listed) listed_but_taken.push_back(c);
    }
    EXPECT_EQ(lacking, std::vector<std::string>{}) << "commands of the default table nobody takes";
    EXPECT_EQ(listed_but_taken, std::vector<std::string>{}) << "listed as lacking a handler, but taken";
}

}  // namespace

namespace {

// The graph section's tree tool: the tree beside the graph lists the nodes.
TEST_F(Main_Window, TheTreeToolShowsTheGraphTreeWithARowPerNode) {
    kui::init_icons(ctx);
    kui_renderer::Image atlas = kui::bake_icons(ctx);
    step();
    step();
    const auto icon_rect = [&](std::string_view name) {
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Icon && it.str == name) return it.rect;
        return kui::Rect{-1, -1, 0, 0};
    };
    const kui::Rect tool = icon_rect("graph_tree");
    ASSERT_GE(tool.x, 0);
    EXPECT_FALSE(cm::app().config.store->show_graph_tree);
    click_at(tool.x + tool.w / 2, tool.y + tool.h / 2);
    step();
    EXPECT_TRUE(cm::app().config.store->show_graph_tree);
    EXPECT_GE(icon_rect("graph_tree_active").x, 0);
    const kui_panel_tree::Panel_Tree& tree = cm::app().config.store->panel_tree;
    const kui::Rect graph_panel = tree.rects.at(tree.handles.at(kui_panel_tree::panel_id("graph")));
    // The nodes have their rows, in graph order, in the tree's column at the
    // left of the panel (the first eight fit in its height).
    const int32_t column_end = graph_panel.x + int32_t(graph_panel.w * cm::app().config.store->graph_tree_split) + 2;
    const auto in_tree = [&](std::string_view title) {
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.rect.x >= graph_panel.x && it.rect.x < column_end &&
                it.rect.y > graph_panel.y && !title.empty() && std::string_view(it.str).substr(0, 3) == title.substr(0, 3))
                return true;
        return false;
    };
    graph::Context* g = cm::app().current->graph;
    for (size_t i = 0; i < std::min<size_t>(8, g->nodes.size()); i++)
        EXPECT_TRUE(in_tree(kui_graph_graph::node_title(g->nodes[i]))) << kui_graph_graph::node_title(g->nodes[i]);
    click_at(tool.x + tool.w / 2, tool.y + tool.h / 2);
    step();
    EXPECT_FALSE(cm::app().config.store->show_graph_tree);
    kui_renderer::destroy_image(&atlas);
}

// The key sequences typed in the window flip the display toggles the window
// draws: the input flash, the input feedback and the software cursor.
TEST_F(Main_Window, TypedCheatCodesSwitchTheFlashTheInputFeedbackAndTheSoftwareCursor) {
    cm::register_cheat_codes(ctx);
    const auto type = [&](std::string_view letters) {
        for (char c : letters) {
            const kui::Key k = kui::Key(int(kui::Key::A) + (c - 'a'));
            kui::input_key_down(ctx, k);
            step();
            kui::input_key_up(ctx, k);
            step();
        }
    };
    const auto flash_bar = [&] {
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Rect &&
                ((it.rect.w == 8 && it.rect.h >= 300) || (it.rect.h == 8 && it.rect.w >= 300)))
                return true;
        return false;
    };
    // The flash draws from the context's random generator: every draw here
    // gives the same word.
    static constexpr uint64_t drawn = (uint64_t(1) << 63) + 37;
    base::Scoped_Random_Generator fixed({[](void*, void* bytes, size_t size) {
                                             for (size_t i = 0; i < size; i++)
                                                 static_cast<uint8_t*>(bytes)[i] = uint8_t(drawn >> (8 * (i % 8)));
                                         },
                                         nullptr});
    step();
    ASSERT_EQ(window_in_root("##software_cursor_dummy"), nullptr);
    type("smoke");
    EXPECT_TRUE(cm::app().run.command_flags->show_input_feedback);
    EXPECT_TRUE(shown("Middle"));  // the mouse row of the feedback
    EXPECT_NE(window_in_root("##software_cursor_dummy"), nullptr);
    type("smoke");
    EXPECT_FALSE(cm::app().run.command_flags->show_input_feedback);
    EXPECT_FALSE(shown("Middle"));

    type("emberglower");
    EXPECT_TRUE(cm::app().run.command_flags->show_software_cursor);
    const kui::Window* cursor = window_in_root("##software_cursor_dummy");
    ASSERT_NE(cursor, nullptr);
    EXPECT_EQ(cursor->last_frame, ctx->current_frame);

    // The flash: a bar 8 pixels thick through the mouse in the frame of a press.
    h->move(400, 300);
    step();
    EXPECT_FALSE(flash_bar());
    type("cindrovaon");
    EXPECT_TRUE(cm::app().window.main_window->input_flash);
    kui::input_key_down(ctx, kui::Key::X);
    step();
    EXPECT_TRUE(flash_bar());
    // The bar's colour: 55 and a number below 200 for each of red, green and blue.
    const uint8_t v = uint8_t(55 + drawn % 200);
    const uint32_t bar = kui_renderer::color_word({v, v, v, 255});
    int bars = 0;
    for (const kui_test::Prim& p : rect_prims(ctx))
        if (p.u32(16) == bar && (p.f32(8) == 8 || p.f32(12) == 8)) bars++;
    EXPECT_EQ(bars, 1);
    kui::input_key_up(ctx, kui::Key::X);
}

}  // namespace

extern const base::Embedded_File cindrova2_ui_texts_files[];
extern const size_t cindrova2_ui_texts_file_count;

namespace {

// The licence notices: one section for each library linked into the program
// and for the font, in the listed order, each under its separator line.
TEST(Licence_Notices, ASectionForEachLinkedLibraryInOrder) {
    std::string text;
    for (size_t i = 0; i < cindrova2_ui_texts_file_count; i++)
        if (std::string_view(cindrova2_ui_texts_files[i].path) == "third_party_licenses.txt")
            text.assign(reinterpret_cast<const char*>(cindrova2_ui_texts_files[i].data),
                        cindrova2_ui_texts_files[i].size);
    ASSERT_FALSE(text.empty());
    std::vector<std::string> sections;
    std::istringstream lines(text);
    std::string line, previous;
    while (std::getline(lines, line)) {
        if (previous.rfind("////", 0) == 0 && line.rfind("// ", 0) == 0) sections.push_back(line.substr(3));
        previous = line;
    }
    EXPECT_EQ(sections, (std::vector<std::string>{"libcurl", "FreeType", "libxml2", "OpenSSL", "OpenEXR", "PortMidi",
                                                  "SDL2", "zlib", "stb_image", "blosc", "Roboto", "Roboto Mono"}));
    // Each section holds its licence as its authors publish it, the
    // conditions and the disclaimer included, not a line that names it.
    const auto section = [&](const std::string& name) {
        const size_t at = text.find("\n// " + name + "\n");
        if (at == std::string::npos) return std::string();
        const size_t end = text.find("\n////", at + 1);
        return text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    };
    const std::pair<const char*, const char*> whole[] = {
        {"libcurl", "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND"},
        {"FreeType", "The FreeType Project LICENSE"},
        {"FreeType", "The FreeType Project is distributed"},
        {"OpenSSL", "TERMS AND CONDITIONS FOR USE, REPRODUCTION, AND DISTRIBUTION"},
        {"OpenEXR", "Neither the name of"},
        {"OpenEXR", "THIS SOFTWARE IS PROVIDED BY THE COPYRIGHT HOLDERS AND CONTRIBUTORS"},
        {"Roboto", "END OF TERMS AND CONDITIONS"},
        {"Roboto Mono", "SIL OPEN FONT LICENSE"},
        {"Roboto Mono", "THE FONT SOFTWARE IS PROVIDED \"AS IS\""},
    };
    for (const auto& [name, words] : whole) {
        std::string found = section(name);
        // The FreeType licence keeps its authors' double spaces.
        for (size_t at; (at = found.find("  ")) != std::string::npos;) found.erase(at, 1);
        EXPECT_NE(found.find(words), std::string::npos) << name << ": " << words;
    }
}

// The About window's four texts have the lengths of their roles: a one-line
// tagline, a vision statement, a product description and the notice line.
TEST(About_Texts, TheirRolesLengths) {
    const cm::About_Texts& t = cm::about_texts();
    EXPECT_EQ(t.tagline.size(), 58u);
    EXPECT_EQ(t.vision.size(), 160u);
    EXPECT_EQ(t.description.size(), 286u);
    EXPECT_EQ(t.notice.size(), 26u);
}

}  // namespace
