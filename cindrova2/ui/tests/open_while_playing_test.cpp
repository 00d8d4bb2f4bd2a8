// Opening a project from the window while another one plays, on a real
// window under Xvfb with the simulator: the open comes from a frame drawn
// within the simulation step (the Smooth UI Yield between its passes answers
// waiting input), by a file dropped on the window, by Ctrl+O with "Don't
// Save" answered and the file dialog, and by a template's card on the home
// screen. Each shipped small project, template and preset is loaded and
// playing when the next is opened; the step finishes on the project it
// started with, the next frames play the new one.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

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
#include "cindrova2/shortcuts.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/tests/drawn_text.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/viewport/viewport_render.h"
#include "kui/dialog_box/dialog_box.h"
#include "kui/windows.h"

#include "kui/tests/window_shot.h"
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include "cindrova2/ui/tests/simulator_window_fixture.h"

namespace {

namespace cm = cindrova2;
namespace cs = cindrova_simulator;
namespace fs = std::filesystem;

enum class Way { Drop, Ctrl_O, Card };

// What the yields of the next step do before they answer the waiting input:
// the n-th yield (from 0) runs actions[n].
std::vector<std::function<void()>> yield_actions;
size_t yield_count = 0;
// A replacement of the project waited for the step's end at some yield.
bool change_waited = false;

void yield_with_actions() {
    if (yield_count < yield_actions.size() && yield_actions[yield_count]) yield_actions[yield_count]();
    ++yield_count;
    cm::smooth_ui_yield();
    change_waited |= !cm::app().run.waiting_project_changes.empty();
}

struct Open_While_Playing : ui_display::Simulator_Window {
    // The folder beside the program with the home screen's templates: the
    // home screen lists them through the file system it was first drawn
    // with, in the window's first frame.
    static inline app_test::Exe_Folder exe;
    static void SetUpTestSuite() {
        exe.up("open_while_playing_exe");
        fs::create_directories(exe.path("templates"));
        for (const auto& e : fs::directory_iterator(CINDROVA_TEMPLATE_FOLDER))
            fs::copy_file(e.path(), fs::path(exe.path("templates")) / e.path().filename());
        cm::app().kio = &exe.ctx;
        open_window({1280, 720}, "cindrova open while playing", ui_display::main_loop_frame, {320, 180});
    }
    static void TearDownTestSuite() {
        close_window();
        exe.down();
    }

    std::string chosen_file;
    void (*kept_yield)() = nullptr;

    void SetUp() override {
        start("open_while_playing_test");
        if (HasFatalFailure()) return;
        cm::app().kio = &exe.ctx;
        cm::register_default_shortcuts(ui->io.shortcuts);
        // The cards' previews are read on the pool.
        ui->kts_ctx = &pool;
        ui->renderer.kam_ctx = &assets;
        cm::App& a = cm::app();
        a.preferences.play_on_load = true;
        a.file_dialog = [this](const cm::File_Dialog_Request&, std::string* chosen) {
            *chosen = chosen_file;
            return true;
        };
        cm::Loop_State& loop = *a.run.loop;
        loop.ui_step = [] { kui_sdl::step(window); };
        loop.input_waiting = [] { return kui_sdl::input_waiting(window); };
        kept_yield = loop.simulator->yield;
        loop.simulator->yield = &yield_with_actions;
        open_project(CINDROVA_SMALL_PROJECT_PATH);
        if (HasFatalFailure()) return;
        kui_test::show_window(window, 3, 6);
    }
    void TearDown() override {
        cm::Loop_State& loop = *cm::app().run.loop;
        if (loop.simulator) loop.simulator->yield = kept_yield;
        loop.ui_step = nullptr;
        loop.input_waiting = nullptr;
        yield_actions.clear();
        stop();
    }

    std::array<int, 2> screen_at(const kui::Rect& r) {
        int wx = 0, wy = 0;
        SDL_GetWindowPosition(window->window, &wx, &wy);
        return {wx + r.x + r.w / 2, wy + r.y + r.h / 2};
    }
    // The yields' actions that click at the middle of a rectangle: the
    // pointer there, the press and the release at three yields in a row
    // (the window takes one button change a frame), from yield `first` on.
    void click_within_step(const kui::Rect& r, size_t first) {
        const std::array<int, 2> at = screen_at(r);
        if (yield_actions.size() < first + 3) yield_actions.resize(first + 3);
        yield_actions[first] = [this, at] {
            XTestFakeMotionEvent(x_display, -1, at[0], at[1], 0);
            XSync(x_display, False);
            SDL_Delay(10);
        };
        for (const bool down : {true, false})
            yield_actions[first + (down ? 1 : 2)] = [this, down] {
                XTestFakeButtonEvent(x_display, 1, down, 0);
                XSync(x_display, False);
                // The button reaches the window before this yield asks for waiting input
                // (a loaded X server takes its time).
                for (int i = 0; i < 200 && !kui_sdl::input_waiting(window); i++) SDL_Delay(10);
            };
    }
    void key_chord(KeySym modifier, KeySym key) {
        // The keys go to the window under the pointer.
        const std::array<int, 2> middle = screen_at({0, 0, ui->io.window_size[0], ui->io.window_size[1]});
        XTestFakeMotionEvent(x_display, -1, middle[0], middle[1], 0);
        XSync(x_display, False);
        SDL_Delay(10);
        frame();
        const KeyCode m = XKeysymToKeycode(x_display, modifier), k = XKeysymToKeycode(x_display, key);
        for (const auto& [code, down] : {std::pair{m, true}, {k, true}, {k, false}, {m, false}}) {
            XTestFakeKeyEvent(x_display, code, down, 0);
            XSync(x_display, False);
            SDL_Delay(10);
            frame();
        }
    }
    // Where the home screen shows the template of that file name (its card
    // above the name), found on the home screen before the project plays.
    kui::Rect template_card(const std::string& name) {
        // No recent projects above the templates: their cards fill the window's height.
        cm::app().preferences.recent_projects.clear();
        cm::app().show_home_screen = true;
        const auto drawn = [&] {
            const kui::Rect label = ui_test::drawn_label_rect(ui, name);
            return label.x >= 0 ? label : ui_test::drawn_text(ui, name);
        };
        for (int i = 0; i < 200 && drawn().x < 0; i++) frame();
        const kui::Rect r = drawn();
        EXPECT_GE(r.x, 0) << name << " has no card";
        cm::app().show_home_screen = false;
        frames(1);
        return {r.x, r.y - 60, r.w, 1};
    }

    // Opens `next` by `way` from within a step of the playing project; the
    // step ends on the project it began with, the one after plays `next`.
    void open_during_step(Way way, const fs::path& next, const std::string& card_name) {
        cm::App& a = cm::app();
        cm::Project* before = a.current;
        ASSERT_NE(before, nullptr);
        ASSERT_TRUE(before->playing);
        yield_actions.clear();
        const std::string name = next.stem().string();
        switch (way) {
        case Way::Drop:
            yield_actions = {[next] {
                SDL_Event e{};
                e.type = SDL_DROPFILE;
                e.drop.file = SDL_strdup(next.c_str());
                e.drop.windowID = SDL_GetWindowID(window->window);
                SDL_PushEvent(&e);
            }};
            break;
        case Way::Ctrl_O: {
            // An edit first: Ctrl+O asks whether to save it, and the answer
            // comes while the project plays.
            cm::mark_project_changed(before);
            chosen_file = next.string();
            key_chord(XK_Control_L, XK_o);
            for (int i = 0; i < 10 && !cm::dialog_shown(); i++) frame();
            ASSERT_TRUE(cm::dialog_shown());
            frames(2);
            kui::Rect dont_save;
            ASSERT_TRUE(find_text("Don't Save", &dont_save));
            click_within_step(dont_save, 0);
            break;
        }
        case Way::Card: {
            const kui::Rect card = template_card(card_name);
            ASSERT_GE(card.x, 0);
            // The home button's press, then the card's click.
            yield_actions = {[] { cm::app().show_home_screen = true; }};
            click_within_step(card, 1);
            break;
        }
        }
        ASSERT_EQ(a.current, before);
        yield_count = 0;
        change_waited = false;
        frame();
        // Every action ran within that one step.
        EXPECT_GE(yield_count, yield_actions.size()) << name;
        EXPECT_TRUE(change_waited) << name << ": the open did not come from within the step";
        EXPECT_EQ(a.current, before) << name << ": replaced during the step";
        frames(2);
        ASSERT_NE(a.current, before) << name << " was not opened";
        EXPECT_FALSE(a.show_home_screen);
        EXPECT_FALSE(cm::dialog_shown());
        if (way == Way::Card)
            EXPECT_EQ(a.current->path, "") << name << ": a template opens untitled";
        else
            EXPECT_EQ(fs::path(a.current->path).filename(), next.filename());
        EXPECT_TRUE(a.current->playing) << name;
        const double started = a.run.loop->simulator->sim_ctx.simulation_time;
        frames(3);
        EXPECT_GT(a.run.loop->simulator->sim_ctx.simulation_time, started) << name << " does not play";
    }
};

TEST_F(Open_While_Playing, EveryShippedProjectOpensByEveryWayWhileAnotherPlays) {
    const fs::path templates = CINDROVA_TEMPLATE_FOLDER, presets = CINDROVA_PRESET_FOLDER;
    struct Open {
        Way way;
        fs::path next;
        const char* card = "";  // the template's name on its card
    };
    // Each one is loaded and playing when the next opens; the last opens the first again.
    const Open chain[] = {
        {Way::Drop, CINDROVA_SMALL_PROJECT_2X2_PATH}, {Way::Card, templates / "first_puffs.cindr", "First Puffs"},
        {Way::Ctrl_O, presets / "campfire.cindr"},    {Way::Card, templates / "rising_flame.cindr", "Rising Flame"},
        {Way::Drop, presets / "tall_flame.cindr"},    {Way::Card, templates / "small_campfire.cindr", "Small Campfire"},
        {Way::Ctrl_O, presets / "smoke_puffs.cindr"}, {Way::Drop, presets / "magic_sparks.cindr"},
        {Way::Ctrl_O, CINDROVA_SMALL_PROJECT_PATH},
    };
    frames(2);
    for (const Open& open : chain) {
        SCOPED_TRACE(open.next.string());
        open_during_step(open.way, open.next, open.card);
        if (HasFatalFailure()) return;
    }
}

}  // namespace
