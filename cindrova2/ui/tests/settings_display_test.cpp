// The preferences window of the main window on a real window under Xvfb,
// driven through the X server: Settings > Preferences... shows the five
// sections; typing in the title's search narrows the rows; the UI scale's
// "+" makes the interface larger at once and the preference file written at
// shutdown holds the new scale; a key bound to play/pause in the shortcut
// editor pauses the viewport. Screenshots are left in the build folder.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>

#include "cindrova2/commands/global_commands.h"
#include "cindrova2/project/project.h"
#include "cindrova2/shortcuts.h"
#include "cindrova2/ui/tests/display_fixture.h"
#include "cindrova2/ui/tests/drawn_text.h"
#include "cindrova2/ui/ui_settings.h"
#include "kui/layout.h"

#include <X11/keysym.h>

namespace {

namespace cm = cindrova2;

struct Settings_Display : ui_test::Display_Test {
    void SetUp() override {
        App_Test::SetUp();
        open_window("settings_display_test", ui_test::main_window_frame);
        *cm::app().window.preferences_window = cm::Preferences_Window{};
        cm::register_default_shortcuts(ui->io.shortcuts);
        // A project that plays, without graph nodes to render.
        cm::app().current = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
        cm::app().show_home_screen = false;
        cm::app().current->playing = true;
    }
    void TearDown() override {
        if (cm::app().current) cm::delete_project(cm::app().current);
        cm::app().current = nullptr;
        Display_Test::TearDown();
    }
    kui::Rect text(std::string_view s) const { return ui_test::drawn_text_start(ui, s); }
    void click_text(std::string_view s) {
        const kui::Rect r = text(s);
        ASSERT_GE(r.x, 0) << s;
        click(r.x + r.w / 2, r.y + r.h / 2);
    }
    // The search box of the preferences window's title (the timeline has one too).
    void click_window_search() {
        const kui::Window* w = kui::get_window_by_id(ui, kui::get_id(ui, "Preferences"), kui::Widget_Flag::No_Create);
        ASSERT_NE(w, nullptr);
        for (const kui::Lookup_Item& it : ui->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.str == "Search" && it.rect.x >= w->rect.x &&
                it.rect.y >= w->rect.y && it.rect.x < w->rect.x + w->rect.w && it.rect.y < w->rect.y + w->rect.h) {
                click(it.rect.x + it.rect.w / 2, it.rect.y + it.rect.h / 2);
                return;
            }
        ADD_FAILURE() << "no search box in the window's title";
    }
    void type(std::string_view s) {
        for (char c : s) key(XStringToKeysym(std::string(1, c).c_str()));
    }
    // The row's squares of the 22-pixel size level with a label, left to right.
    std::vector<kui::Rect> squares_beside(const kui::Rect& label) const {
        std::vector<kui::Rect> out;
        const int32_t side = kui::unit_to_pixels(ui, kui::Unit(22));
        for (const kui::Lookup_Item& it : ui->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Rect && it.rect.w == side && it.rect.x > label.x &&
                it.rect.y <= label.y + label.h / 2 && it.rect.y + it.rect.h >= label.y + label.h / 2)
                out.push_back(it.rect);
        std::sort(out.begin(), out.end(), [](const kui::Rect& a, const kui::Rect& b) { return a.x < b.x; });
        return out;
    }
};

TEST_F(Settings_Display, PreferencesShowTheirSectionsFilterTheRowsScaleTheUiAndRebindPlayPause) {
    kui_test::show_window(ctx, 3, 6);
    // Settings > Preferences...
    click_text("Settings");
    click_text("Preferences...");
    steps(3);
    ASSERT_GE(text("UI Scale").x, 0) << "the preferences window did not open";
    kui_test::write_png("settings_preferences.png", kui_test::shoot(ctx));
    for (std::string_view s :
         {"General", "Viewport Quality", "Shortcuts", "Camera", "User Variables", "Vsync", "FPS Limit"})
        EXPECT_GE(text(s).x, 0) << s;

    // The search narrows the rows to those naming the minimap.
    click_window_search();
    type("minimap");
    steps(2);
    ASSERT_EQ(cm::app().window.preferences_window->search, "minimap");
    kui_test::write_png("settings_preferences_search.png", kui_test::shoot(ctx));
    EXPECT_TRUE(ui_test::drawn_label(ui, "Show Minimap"));
    EXPECT_TRUE(ui_test::drawn_label(ui, "Minimap Scale"));
    EXPECT_FALSE(ui_test::drawn_label(ui, "UI Scale"));
    EXPECT_FALSE(ui_test::drawn_label(ui, "Vsync"));
    for (int i = 0; i < 7; i++) key(XK_BackSpace);
    steps(2);
    ASSERT_EQ(cm::app().window.preferences_window->search, "");
    ASSERT_TRUE(ui_test::drawn_label(ui, "UI Scale"));

    // "+" of the UI scale: everything larger in the next frame.
    const int32_t height = ui->style.size(kui::Size_Id::Height);
    const int64_t font = ui->style.font_sizes[0];
    const std::vector<kui::Rect> stepper = squares_beside(text("UI Scale"));
    ASSERT_EQ(stepper.size(), 2u);
    const kui::Rect before = text("Vsync");
    click(stepper[1].x + stepper[1].w / 2, stepper[1].y + stepper[1].h / 2);
    steps(3);
    const double scale = ui->style.scale;
    EXPECT_GT(scale, 1.0);
    EXPECT_EQ(ui->style.size(kui::Size_Id::Height), int32_t(std::lround(height * scale)));
    EXPECT_EQ(ui->style.font_sizes[0], std::llround(double(font) * scale));
    const kui::Rect after = text("Vsync");
    EXPECT_GT(after.h, before.h) << "the row text did not grow";
    kui_test::write_png("settings_preferences_scaled.png", kui_test::shoot(ctx));
    // What quitting writes.
    cm::save_config();
    std::ifstream in(exe.path("config.ini"));
    std::stringstream file;
    file << in.rdbuf();
    char line[64];
    std::snprintf(line, sizeof line, "\nui_scale = %g\n", scale);
    EXPECT_NE(file.str().find(line), std::string::npos) << file.str();

    // The shortcut editor: P for play/pause.
    click_text("Shortcuts");
    click_window_search();
    type("pause");
    steps(2);
    ASSERT_EQ(cm::app().window.preferences_window->search, "pause");
    const kui::Rect pause = text("Pause");
    ASSERT_GE(pause.x, 0);
    // Add, reset and delete are the last three cells of the row's band.
    kui::Rect band{-1, -1, 0, 0};
    for (const kui::Lookup_Item& it : ui->lookup.items)
        if (it.type == kui::Lookup_Item_Type::Rect && it.rect.x < pause.x && it.rect.y <= pause.y &&
            it.rect.y + it.rect.h >= pause.y + pause.h && it.rect.h < 3 * pause.h)
            band = it.rect;
    ASSERT_GE(band.x, 0);
    const int32_t side = kui::unit_to_pixels(ui, kui::Unit(22));
    click(band.x + band.w - 3 * side + side / 2, band.y + band.h / 2);
    steps(2);
    EXPECT_TRUE(ui_test::drawn_starting(ui, "Press shortcut to map to"));
    key(XK_p);
    steps(2);
    const std::string* bound = cm::find_shortcut(ui->io.shortcuts, cm::parse_key_stroke("p").stroke);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(*bound, "pause");
    kui_test::write_png("settings_shortcut_bound.png", kui_test::shoot(ctx));
    // Close the window (its cross in the title), then P pauses the viewport.
    kui::Window* w = kui::get_window_by_id(ui, kui::get_id(ui, "Preferences"), kui::Widget_Flag::No_Create);
    ASSERT_NE(w, nullptr);
    w->open = false;
    steps(2);
    ASSERT_TRUE(cm::app().current->playing);
    key(XK_p);
    steps(2);
    EXPECT_FALSE(cm::app().current->playing) << "P did not pause";
    key(XK_p);
    steps(2);
    EXPECT_TRUE(cm::app().current->playing) << "P did not play again";

    // Within one slow frame: a click on the add button, then Ctrl+Q. The same
    // step opens the window and maps the stroke; the application goes on.
    w->open = true;
    steps(2);
    const KeyCode ctrl = XKeysymToKeycode(x, XK_Control_L), q = XKeysymToKeycode(x, XK_q);
    motion(band.x + band.w - 3 * side + side / 2, band.y + band.h / 2);
    XTestFakeButtonEvent(x, 1, True, 0);
    XTestFakeButtonEvent(x, 1, False, 0);
    XTestFakeKeyEvent(x, ctrl, True, 0);
    XTestFakeKeyEvent(x, q, True, 0);
    XTestFakeKeyEvent(x, q, False, 0);
    XTestFakeKeyEvent(x, ctrl, False, 0);
    XSync(x, False);
    SDL_Delay(50);
    steps(1);
    const std::string* quit_key = cm::find_shortcut(ui->io.shortcuts, cm::parse_key_stroke("ctrl+q").stroke);
    ASSERT_NE(quit_key, nullptr);
    EXPECT_EQ(*quit_key, "pause");
    EXPECT_FALSE(cm::app().quit) << "Ctrl+Q quit instead of being mapped";
    EXPECT_EQ(cm::app().window.preferences_window->shortcut_notice, "\"Ctrl+Q\" no longer performs Quit");
}

}  // namespace
