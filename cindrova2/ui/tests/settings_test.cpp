// The settings windows frame by frame: the preferences window's sections and
// their search filter, the integer fields' text, the shortcut editor's rows,
// rebinding, conflicts and resets, and what the edited preferences change.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/project/project.h"
#include "cindrova2/shortcuts.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/tests/ui_fixture.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/ui/ui_settings.h"
#include "cindrova2/viewport/viewport_menu.h"
#include "kui/io.h"
#include "kui/layout.h"
#include "kui/tests/kui_fixture.h"
#include "kui/windows.h"
#include "graph/graph.h"
#include "graph/midi.h"
#include "graph/parameter.h"
#include "graph/queries.h"
#include "kam/image.h"
#include "kam/image_stb.h"
#include "kam/context.h"
#include "kts/kts.h"
#include "kio/kio.h"
#include "kui/thumbnail/thumbnail_cache.h"

namespace {

namespace cm = cindrova2;

struct Settings_Window : ui_test::Window_Test {
    void SetUp() override {
        Window_Test::SetUp();
        *cm::app().window.preferences_window = cm::Preferences_Window{};
        cm::register_default_shortcuts(ctx->io.shortcuts);
    }
    void step() override {
        ctx->lookup.active = true;
        h->frame([&] {
            kui_dialog_box::dialog_box(ctx, &cm::app().dialog);
            cm::open_requested_window(ctx);
            cm::ui_preferences(ctx);
            cm::ui_project_settings(ctx);
        });
    }
    void steps(int n) {
        for (int i = 0; i < n; i++) step();
    }
    void open(std::string_view title) {
        cm::app().window_to_open = std::string(title);
        steps(3);
    }
    // A label drawn in pieces (its matches highlighted) counts as one text:
    // pieces that follow each other on a line are joined.
    bool label_shown(std::string_view s) const { return ui_test::drawn_label(ctx, s); }
    // The buttons of the row of a label: the 22-pixel squares level with it, left to right.
    std::vector<kui::Rect> row_buttons(const kui::Rect& label) const {
        std::vector<kui::Rect> out;
        const int32_t side = kui::unit_to_pixels(ctx, kui::Unit(22));
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Rect && it.rect.w == side && it.rect.y <= label.y + label.h / 2 &&
                it.rect.y + it.rect.h >= label.y + label.h / 2)
                out.push_back(it.rect);
        std::sort(out.begin(), out.end(), [](const kui::Rect& a, const kui::Rect& b) { return a.x < b.x; });
        return out;
    }
    // Add (0), reset (1) and delete (2) of the shortcut row of a title: the
    // last three 22-pixel cells of the band behind the first row.
    kui::Rect command_button(const kui::Rect& title, int which) const {
        const int32_t side = kui::unit_to_pixels(ctx, kui::Unit(22));
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Rect && it.rect.x < title.x && it.rect.y <= title.y &&
                it.rect.y + it.rect.h >= title.y + title.h && it.rect.h < 3 * title.h)
                return {it.rect.x + it.rect.w - (3 - which) * side, it.rect.y, side, it.rect.h};
        ADD_FAILURE() << "no row band";
        return {};
    }
    void click_rect(const kui::Rect& r) { click_at(r.x + r.w / 2, r.y + r.h / 2); }
    void type(std::string_view s) {
        kui::input_text_utf8(ctx, s);
        steps(2);
    }
    void key(kui::Key k) {
        kui::input_key_down(ctx, k);
        step();
        kui::input_key_up(ctx, k);
        steps(2);
    }
    // Clicks into the search box of the window's title and types the text.
    void search(std::string_view s) {
        const kui::Rect r = text("Search");
        ASSERT_GE(r.x, 0);
        click_at(r.x + 4, r.y + r.h / 2);
        type(s);
    }
    void section(std::string_view name) { click(name); }
};

TEST_F(Settings_Window, PreferencesFromTheirTitleShowTheFiveSectionsAndTheGeneralRows) {
    step();
    EXPECT_FALSE(shown("UI Scale"));
    open("Preferences");
    for (std::string_view s : {"General", "Viewport Quality", "Shortcuts", "Camera", "User Variables"})
        EXPECT_TRUE(shown(s)) << s;
    for (std::string_view s : {"UI Scale", "Vsync", "Play Project On Load", "Graph Background Grid Type"})
        EXPECT_TRUE(shown(s)) << s;
}

// Every row stays while its label holds every word of the search; others go.
TEST_F(Settings_Window, TheSearchKeepsOnlyTheRowsWhoseLabelsHoldEveryWord) {
    struct Case {
        std::string_view section, query;
        std::vector<std::string_view> kept, hidden;
    };
    const Case cases[] = {
        {"General", "ui sca", {"UI Scale"}, {"Vsync", "Unlit", "UI Layout"}},
        {"General", "sca ui", {"UI Scale"}, {"Vsync"}},
        {"General", "scaler", {}, {"UI Scale", "Minimap Scale"}},
        {"General", "minimap", {"Show Minimap", "Minimap Location", "Minimap Scale"}, {"UI Scale", "MIDI support"}},
        {"Viewport Quality",
         "tricubic-smoke",
         {"Tricubic for smoke", "SDF antialiasing", "Particles + volume blending quality"},
         {"Tricubic for flames", "Lighting quality"}},
        {"Shortcuts", "save as", {"Project Save As"}, {"Project Save", "Quit"}},
        {"Shortcuts", "save", {"Project Save", "Project Save As", "Project Increment And Save"}, {"Quit"}},
    };
    open("Preferences");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.section) + ": " + std::string(c.query));
        section(c.section);
        search(c.query);
        EXPECT_EQ(cm::app().window.preferences_window->search, c.query);
        for (std::string_view s : c.kept) EXPECT_TRUE(label_shown(s)) << s;
        for (std::string_view s : c.hidden) EXPECT_FALSE(label_shown(s)) << s;
        // Another section empties the search.
        section(c.section == "Camera" ? "General" : "Camera");
        EXPECT_EQ(cm::app().window.preferences_window->search, "");
    }
}

TEST_F(Settings_Window, UiScaleStepsResizeTheStyleAtOnce) {
    open("Preferences");
    const int32_t height = ctx->style.size(kui::Size_Id::Height);
    const int64_t font = ctx->style.font_sizes[0];
    // The stepper's "-" and "+" are the row's two squares.
    const std::vector<kui::Rect> steps = row_buttons(text("UI Scale"));
    ASSERT_EQ(steps.size(), 2u);
    click_rect(steps[1]);
    ASSERT_GT(ctx->style.scale, 1.0);
    EXPECT_EQ(ctx->style.size(kui::Size_Id::Height), int32_t(std::lround(height * ctx->style.scale)));
    EXPECT_EQ(ctx->style.font_sizes[0], std::llround(double(font) * ctx->style.scale));
    cm::set_ui_scale(ctx, 2.5);
    EXPECT_EQ(ctx->style.size(kui::Size_Id::Height), int32_t(std::lround(height * 2.5)));
    // A size of 0 at the unscaled style is 1 at any scale.
    for (size_t i = 0; i < ctx->default_style.sizes.size(); i++) {
        if (ctx->default_style.sizes[i] == 0) {
            EXPECT_EQ(ctx->style.sizes[i], 1) << i;
        }
    }
}

TEST_F(Settings_Window, TheFpsLimitKeepsZeroAndRaisesLowLimitsToTwenty) {
    const std::pair<double, double> cases[] = {{5, 20}, {0, 0}, {19.9, 20}, {20, 20}, {144, 144}, {-1, -1}};
    for (auto [typed, stored] : cases) EXPECT_EQ(cm::limit_frame_rate(typed), stored) << typed;
}

TEST_F(Settings_Window, IntegerFieldsReadSignedNumbersInFiveBasesAndNothingElse) {
    const std::pair<std::string_view, int64_t> good[] = {
        {"16", 16}, {"0x10", 16}, {"-5", -5}, {"+7", 7}, {"0b101", 5}, {"0o17", 15}, {"1_000", 1000}, {"0z10", 12},
    };
    for (auto [text, value] : good) {
        const kui::Int_Parse_Result r = cm::parse_text_field_value(text);
        EXPECT_TRUE(r.ok) << text;
        EXPECT_EQ(int64_t(r.value), value) << text;
    }
    for (std::string_view bad : {"", "12a", "x", "0x", "1.5", " 3"})
        EXPECT_FALSE(cm::parse_text_field_value(bad).ok) << bad;
    EXPECT_EQ(cm::format_text_field_value(4, "%v rows"), "4 rows");
    EXPECT_EQ(cm::format_text_field_value(-3, "%v "), "-3 ");
}

// Each checkbox row of General and Camera flips the variable its users read.
TEST_F(Settings_Window, EachCheckboxRowFlipsThePreferenceItsUsersRead) {
    struct Case {
        std::string_view section, label, checkbox;
        std::function<bool()> value;
    };
    cm::Preference_Store& p = *cm::app().config.store;
    cm::Preferences& pp = cm::app().preferences;
    const Case cases[] = {
        {"General", "Vsync", "Enable", [&] { return p.vsync && ctx->vsync; }},
        {"General", "Unlit", "Enable", [&] { return p.unlit == cm::Lit_Mode::Unlit; }},
        {"General", "Play Project On Load", "Enable", [&] { return pp.play_on_load; }},
        {"General", "Export Warn On Overwrite", "Enable", [&] { return pp.export_warn_on_overwrite; }},
        {"General", "Mouse Compatibility Mode", "Enable", [&] { return ctx->io.use_mouse_compatibility_mode; }},
        {"General", "Middle-Click Emulation", "Enable", [&] { return ctx->io.use_middle_click_emulation; }},
        {"General", "Show Floating Viewport", "Enable", [&] { return p.show_floating_viewport; }},
        {"General", "MIDI support", "Enable", [&] { return p.enable_midi_support; }},
        {"General", "Show Minimap", "Enable", [&] { return p.show_minimap; }},
        {"Camera", "Invert Direction", "Mouse-Y", [&] { return p.orbit_invert_y; }},
    };
    open("Preferences");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label));
        // Another section and back empties the search.
        section("User Variables");
        section(c.section);
        // The search brings the row into view.
        if (c.section == "General") search(c.label);
        // The row's label (after the search box in the title, which holds the same text).
        const kui::Rect label = ui_test::drawn_label_rect(ctx, c.label);
        ASSERT_GE(label.x, 0);
        kui::Rect box{-1, -1, 0, 0};
        for (const kui::Lookup_Item& it : ctx->lookup.items)
            if (it.type == kui::Lookup_Item_Type::Text && it.str == c.checkbox &&
                std::abs((it.rect.y + it.rect.h / 2) - (label.y + label.h / 2)) < label.h)
                box = it.rect;
        ASSERT_GE(box.x, 0);
        const bool before = c.value();
        click_at(box.x + box.w / 2, box.y + box.h / 2);
        EXPECT_NE(c.value(), before);
        click_at(box.x + box.w / 2, box.y + box.h / 2);
        EXPECT_EQ(c.value(), before);
    }
    // MIDI support on shows the port row.
    section("General");
    search("midi");
    EXPECT_FALSE(shown("MIDI port"));
    p.enable_midi_support = true;
    steps(2);
    EXPECT_TRUE(label_shown("MIDI port"));
    EXPECT_TRUE(shown("No MIDI port detected"));
}

TEST_F(Settings_Window, TheCameraResetRestoresTheDefaultsAndHidesPanForOtherSchemes) {
    cm::Preference_Store& p = *cm::app().config.store;
    open("Preferences");
    section("Camera");
    EXPECT_TRUE(shown("First Person Pan Sensitivity"));
    p.control_kind = cm::Camera_Control_Kind::Blender;
    p.orbit_invert_y = true;
    p.zoom_axis = cm::Camera_Zoom_Axis::Horizontal;
    cm::app().camera.orbit_sensitivity_degrees = 3;
    cm::app().camera.pan_sensitivity = 50;
    steps(2);
    EXPECT_FALSE(shown("First Person Pan Sensitivity"));
    EXPECT_TRUE(shown("Reset To Defaults")) << "the whole label, not cut short";
    click("Reset To Defaults");
    EXPECT_EQ(p.control_kind, cm::Camera_Control_Kind::Default);
    EXPECT_FALSE(p.orbit_invert_y);
    EXPECT_EQ(p.zoom_axis, cm::Camera_Zoom_Axis::Vertical);
    EXPECT_DOUBLE_EQ(cm::app().camera.orbit_sensitivity_degrees, 0.4);
    EXPECT_DOUBLE_EQ(cm::app().camera.pan_sensitivity, 10);
    EXPECT_FALSE(cm::dialog_shown()) << "the camera reset asks nothing";
    EXPECT_TRUE(shown("First Person Pan Sensitivity"));
}

TEST_F(Settings_Window, AViewportQualityPresetIsCopiedWholeAndHighlightedWhileEqual) {
    open("Preferences");
    section("Viewport Quality");
    click("High");
    EXPECT_EQ(cm::render_quality_preset_index(cm::app().render_quality), 2);
    cm::app().render_quality.raymarch_step_len = 2.0;
    steps(2);
    EXPECT_EQ(cm::render_quality_preset_index(cm::app().render_quality), -1);
    click("Low");
    EXPECT_TRUE(cm::app().render_quality == cm::render_quality_preset(cm::Render_Quality_Preset_Type::Low));
}

// Numbers typed into the General fields: clamped, the FPS limit raised to 20,
// and a changed undo history length announces the restart it needs.
TEST_F(Settings_Window, TypedNumbersAreKeptInTheirRangesWithTheirUnits) {
    struct Case {
        std::string_view label, typed;
        std::function<double()> value;
        double expected;
        std::string_view unit;  // shown after the field
    };
    cm::Preference_Store& p = *cm::app().config.store;
    cm::Preferences& pp = cm::app().preferences;
    const Case cases[] = {
        {"FPS Limit", "5", [&] { return p.frame_limit; }, 20, "fps"},
        {"FPS Limit", "0", [&] { return p.frame_limit; }, 0, "fps (unlimited)"},
        {"FPS Limit", "2000", [&] { return p.frame_limit; }, 1000, "fps"},
        {"Recovery Autosave Interval", "0", [&] { return pp.recovery_autosave_interval; }, 0, "s (disabled)"},
        {"Max Undo History", "100", [&] { return double(pp.max_undo_history); }, 256, "steps"},
    };
    pp.max_undo_history = 1024;
    open("Preferences");
    EXPECT_FALSE(shown_starting("Some changes require"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + std::string(c.typed));
        section("User Variables");
        section("General");
        search(c.label);
        const kui::Rect label = ui_test::drawn_label_rect(ctx, c.label);
        ASSERT_GE(label.x, 0);
        // The field is the row's second cell: right of the 220-pixel label cell.
        const int32_t x = label.x + kui::unit_to_pixels(ctx, kui::Unit(240));
        click_at(x, label.y + label.h / 2);
        type(c.typed);
        key(kui::Key::Return);
        EXPECT_DOUBLE_EQ(c.value(), c.expected);
        EXPECT_TRUE(shown(c.unit)) << c.unit;
    }
    EXPECT_TRUE(cm::app().window.preferences_window->restart_notice);
    EXPECT_TRUE(shown_starting("Some changes require"));
}

// ---- the shortcut editor ---------------------------------------------------

const cm::Shortcut_Row* row_of(const std::vector<cm::Shortcut_Row>& rows, std::string_view command) {
    for (const cm::Shortcut_Row& r : rows)
        if (r.command == command) return &r;
    return nullptr;
}

TEST_F(Settings_Window, EachDefaultCommandIsListedOnceWithAllItsStrokes) {
    const std::vector<cm::Shortcut_Row> rows = cm::shortcut_rows(ctx->io.shortcuts, "");
    // The 104 commands of the default table, then the five handled commands
    // that only a binding of the user's reaches, then the rest of the
    // window's commands (the profiler and the debug panel among them), then
    // the six camera moves that act while held.
    const std::vector<std::string> unbound = {"force-quit", "toggle-software-cursor", "toggle-input-feedback",
                                              "toggle-application-fullscreen", "toggle-tavik-sharex-mode"};
    for (size_t i = 0; i < unbound.size(); i++) {
        EXPECT_EQ(rows[104 + i].command, unbound[i]);
        EXPECT_EQ(rows[104 + i].bindings, "");
    }
    for (std::string_view command : cm::global_command_ids())
        EXPECT_EQ(
            std::count_if(rows.begin(), rows.end(), [&](const cm::Shortcut_Row& r) { return r.command == command; }), 1)
            << command;
    for (std::string_view command : {"toggle-profiler", "toggle-debug"}) {
        ASSERT_NE(row_of(rows, command), nullptr) << command;
        EXPECT_EQ(row_of(rows, command)->bindings, "") << command;
    }
    const std::vector<std::string> held = {"camera_move_forward", "camera_move_backward", "camera_move_left",
                                           "camera_move_right",   "camera_move_up",       "camera_move_down"};
    ASSERT_GE(rows.size(), 115u);
    for (size_t i = 0; i < held.size(); i++) EXPECT_EQ(rows[rows.size() - held.size() + i].command, held[i]);
    std::vector<std::string_view> palette;
    for (const kui::Searchable_List_Item& item : cm::command_palette_items(ctx)) palette.push_back(item.label);
    EXPECT_NE(std::find(palette.begin(), palette.end(), "Force Quit"), palette.end());
    EXPECT_NE(std::find(palette.begin(), palette.end(), "Toggle Input Feedback"), palette.end());
    EXPECT_NE(std::find(palette.begin(), palette.end(), "Toggle Profiler"), palette.end());
    EXPECT_EQ(std::count_if(rows.begin(), rows.end(), [](const cm::Shortcut_Row& r) { return r.command == "zoom-in"; }),
              1);
    ASSERT_NE(row_of(rows, "zoom-in"), nullptr);
    EXPECT_EQ(row_of(rows, "zoom-in")->bindings, "Ctrl+=     Ctrl+Keypad_add");
    const std::vector<cm::Shortcut_Row> save = cm::shortcut_rows(ctx->io.shortcuts, "save");
    ASSERT_EQ(save.size(), 3u);
    for (const cm::Shortcut_Row& r : save) {
        ASSERT_EQ(r.highlights.size(), 1u) << r.command;
        EXPECT_EQ(r.command.substr(size_t(r.highlights[0].start), 4), "save");
    }
}

TEST_F(Settings_Window, ConflictsNameTheCommandsAStrokeWouldBeTakenFrom) {
    kui::Shortcuts& reg = ctx->io.shortcuts;
    struct Case {
        std::string_view stroke, command;
        std::vector<std::string> conflicts;
    };
    const Case cases[] = {
        {"space", "pause", {}},                                              // its own stroke
        {"space", "quit", {"pause"}},                                        // another command's
        {"ctrl+q", "pause", {"quit"}}, {"ctrl+shift+alt+f12", "pause", {}},  // free
        {"nokey", "pause", {}},                                              // not a stroke
    };
    for (const Case& c : cases)
        EXPECT_EQ(cm::shortcut_conflicts(reg, c.stroke, c.command), c.conflicts) << c.stroke << " " << c.command;
    // Binding the stroke moves it: the other command loses it.
    cm::add_shortcut(reg, "ctrl+q", "pause");
    const std::vector<cm::Shortcut_Row> rows = cm::shortcut_rows(reg, "");
    EXPECT_EQ(row_of(rows, "quit")->bindings, "");
    // The labels follow the registry's order: the moved stroke keeps its place.
    EXPECT_EQ(row_of(rows, "pause")->bindings, "Ctrl+Q     Space");
    const std::vector<std::string> two = {"quit", "project-save"};
    EXPECT_EQ(cm::shortcut_conflict_notice("Ctrl+Q", two), "\"Ctrl+Q\" no longer performs Quit, Project Save");
    EXPECT_EQ(cm::shortcut_conflict_notice("F12", {}), "");
}

TEST_F(Settings_Window, DeleteResetAndResetAllRestoreExactlyTheDefaults) {
    kui::Shortcuts& reg = ctx->io.shortcuts;
    const std::string zoom = row_of(cm::shortcut_rows(reg, ""), "zoom-in")->bindings;
    cm::remove_command_shortcuts(reg, "zoom-in");
    EXPECT_EQ(row_of(cm::shortcut_rows(reg, ""), "zoom-in")->bindings, "");
    // One default stroke taken by another command meanwhile comes back too.
    cm::add_shortcut(reg, "ctrl+=", "quit");
    cm::reset_command_shortcuts(reg, "zoom-in");
    EXPECT_EQ(row_of(cm::shortcut_rows(reg, ""), "zoom-in")->bindings, zoom);
    EXPECT_EQ(row_of(cm::shortcut_rows(reg, ""), "quit")->bindings, "Ctrl+Q");
    // Reset all: a binding of a command outside the table goes; Cancel keeps it.
    cm::add_shortcut(reg, "f12", "my-own-command");
    cm::reset_shortcuts_to_defaults(nullptr, 1, ctx);
    EXPECT_NE(cm::find_shortcut(reg, cm::parse_key_stroke("f12").stroke), nullptr);
    cm::reset_shortcuts_to_defaults(nullptr, 0, ctx);
    EXPECT_EQ(cm::find_shortcut(reg, cm::parse_key_stroke("f12").stroke), nullptr);
    kui::Shortcuts fresh;
    cm::register_default_shortcuts(fresh);
    ASSERT_EQ(reg.registered.size(), fresh.registered.size());
    for (size_t i = 0; i < fresh.registered.size(); i++) {
        EXPECT_EQ(reg.registered[i].command, fresh.registered[i].command);
        EXPECT_TRUE(reg.registered[i].key_stroke == fresh.registered[i].key_stroke);
    }
}

// The add button waits for a stroke in its window, binds it and closes; while
// it waits the stroke performs nothing.
TEST_F(Settings_Window, TheAddWindowBindsTheNextStrokeToTheCommand) {
    open("Preferences");
    section("Shortcuts");
    EXPECT_TRUE(shown("Reset To Defaults")) << "the whole label, not cut short";
    search("pause");
    const kui::Rect title = text("Pause");
    ASSERT_GE(title.x, 0);
    click_rect(command_button(title, 0));
    EXPECT_EQ(cm::app().window.preferences_window->command_being_mapped, "pause");
    EXPECT_TRUE(shown_starting("Press shortcut to map to"));
    ctx->io.shortcuts.performed.clear();
    key(kui::Key::P);
    EXPECT_FALSE(ctx->io.shortcuts.performed.contains("pause"));
    const std::string* bound = cm::find_shortcut(ctx->io.shortcuts, cm::parse_key_stroke("p").stroke);
    ASSERT_NE(bound, nullptr);
    EXPECT_EQ(*bound, "pause");
    EXPECT_FALSE(shown_starting("Press shortcut to map to"));
    EXPECT_TRUE(shown("Space     P"));
    // Reset brings back the default stroke alone; delete leaves none.
    click_rect(command_button(text("Pause"), 1));
    EXPECT_TRUE(shown("Space"));
    click_rect(command_button(text("Pause"), 2));
    EXPECT_FALSE(shown("Space"));
    EXPECT_EQ(cm::find_shortcut(ctx->io.shortcuts, cm::parse_key_stroke("space").stroke), nullptr);
    // Bound again, P alone: the command palette shows it beside the command.
    click_rect(command_button(text("Pause"), 0));
    key(kui::Key::P);
    std::string detail = "none";
    for (const kui::Searchable_List_Item& item : cm::command_palette_items(ctx))
        if (item.label == "Pause") detail = std::string(item.detail);
    EXPECT_EQ(detail, "P");
    // A stroke taken from another command says so in the footer until the
    // next binding.
    EXPECT_FALSE(shown_starting("\"P\" no longer performs"));
    section("General");
    section("Shortcuts");
    search("quit");
    click_rect(command_button(text("Quit"), 0));
    key(kui::Key::P);
    EXPECT_TRUE(shown("\"P\" no longer performs Pause"));
    EXPECT_EQ(*cm::find_shortcut(ctx->io.shortcuts, cm::parse_key_stroke("p").stroke), "quit");
    click_rect(command_button(text("Quit"), 0));
    key(kui::Key::F9);
    EXPECT_FALSE(shown_starting("\"P\" no longer performs"));
}

// The port row lists the devices the MIDI poll found and keeps the stored
// port within them; without one it says so and stores nothing.
TEST_F(Settings_Window, TheMidiPortRowListsTheDevicesFound) {
    cm::Preference_Store& p = *cm::app().config.store;
    p.enable_midi_support = true;
    p.midi_port = 5;
    std::vector<graph::Midi_Device>& devices = graph::midi_state().devices;
    devices.clear();
    open("Preferences");
    search("midi");
    EXPECT_TRUE(shown("No MIDI port detected"));
    EXPECT_EQ(p.midi_port, 5);
    devices = {{"Virtual Raw MIDI 1-0", 16}, {"Virtual Raw MIDI 1-1", 17}};
    steps(2);
    EXPECT_FALSE(shown("No MIDI port detected"));
    EXPECT_TRUE(shown("Virtual Raw MIDI 1-0"));
    EXPECT_EQ(p.midi_port, 0);
    click("Virtual Raw MIDI 1-0");
    testing::internal::CaptureStdout();
    click("Virtual Raw MIDI 1-1");
    // "Selected port " and the number, printed as two values with a blank between.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Selected port  1\n");
    EXPECT_EQ(p.midi_port, 1);
    EXPECT_TRUE(shown("Virtual Raw MIDI 1-1"));
    devices.clear();
}

// ---- the project settings window ------------------------------------------

struct Project_Settings_Window : Settings_Window {
    void SetUp() override {
        Settings_Window::SetUp();
        *cm::app().window.project_settings_window = cm::Project_Settings_Window{};
        cm::new_project(true);
        ASSERT_NE(cm::app().current, nullptr);
    }
    void TearDown() override {
        if (cm::app().current) cm::delete_project(cm::app().current);
        cm::app().current = nullptr;
        Settings_Window::TearDown();
    }
    cm::Project* project() { return cm::app().current; }
    // Imports the file through the Thumbnail section, the first Render node
    // having the grid; the title the file dialog was asked with goes to asked.
    void import_thumbnail_file(const std::string& path, double columns, double rows, std::string* asked = nullptr) {
        cm::app().file_dialog = [path, asked](const cm::File_Dialog_Request& r, std::string* chosen) {
            if (asked) *asked = r.title;
            *chosen = path;
            return true;
        };
        std::vector<graph::Node*> renders;
        graph::collect_render_nodes(project()->graph, &renders);
        ASSERT_FALSE(renders.empty());
        graph::node_data<nodes::Node_Render>(renders.front())->sizes.flipbook_col_row = {columns, rows};
        open("Project Settings");
        click("Thumbnail");
        click("Import");
    }
    // Frames of the thumbnail cache until the thumbnail has the flag.
    void settle(const kui_thumbnail::Thumbnail* t, uint8_t flag) {
        for (int i = 0; i < 4000 && !(t->flags & flag); ++i) {
            cm::update_thumbnails(ctx);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    void submit_tag(std::string_view text) {
        click("#new-tag");
        type(text);
        key(kui::Key::Return);
    }
};

TEST_F(Project_Settings_Window, SubmittedTagsAreCleanedAndAnEqualOneMovesToTheEnd) {
    project()->tags = {"smoke", "fire"};
    open("Project Settings");
    EXPECT_TRUE(shown("#smoke"));
    EXPECT_FALSE(cm::project_has_changes(project()));
    submit_tag("Fire Sim ");
    EXPECT_EQ(project()->tags, (std::vector<std::string>{"smoke", "fire", "Fire-Sim"}));
    // Outside the undo history, yet the project is changed: closing it asks to save.
    EXPECT_TRUE(cm::project_has_changes(project()));
    EXPECT_TRUE(shown("#Fire-Sim"));
    EXPECT_EQ(cm::app().window.project_settings_window->new_tag, "");
    submit_tag("#smoke");
    EXPECT_EQ(project()->tags, (std::vector<std::string>{"fire", "Fire-Sim", "smoke"}));
    // A click removes a tag at once.
    click("#fire");
    EXPECT_EQ(project()->tags, (std::vector<std::string>{"Fire-Sim", "smoke"}));
}

// Without a project the window opens with its sections and an empty panel.
TEST_F(Project_Settings_Window, WithoutAProjectThePanelIsEmpty) {
    cm::delete_project(project());
    cm::app().current = nullptr;
    open("Project Settings");
    ASSERT_NE(kui::get_window_by_id(ctx, kui::get_id(ctx, "Project Settings"), 0), nullptr);
    EXPECT_TRUE(shown("General"));
    for (const kui::Lookup_Item& it : ctx->lookup.items) EXPECT_EQ(it.str.find("project"), std::string::npos) << it.str;
    EXPECT_FALSE(label_shown("Tags"));
}

TEST_F(Project_Settings_Window, TheRendererSearchHidesRowsButNotTheAntialiasing) {
    open("Project Settings");
    click("Renderer");
    EXPECT_TRUE(label_shown("Tricubic for flames"));
    search("tricubic-smoke");
    EXPECT_TRUE(label_shown("Tricubic for smoke"));
    EXPECT_TRUE(label_shown("SDF antialiasing"));
    EXPECT_FALSE(label_shown("Tricubic for flames"));
    EXPECT_FALSE(label_shown("Lighting quality"));
    click("Notes");
    EXPECT_EQ(cm::app().window.project_settings_window->search, "");
}

TEST_F(Project_Settings_Window, ResetToDefaultsReplacesTheWholeRecordOnlyOnConfirm) {
    cm::Project_Settings& s = project()->settings;
    s.notes_text = "notes";
    s.frames_per_second = 30;
    s.show_bbox = true;
    open("Project Settings");
    click("Renderer");
    EXPECT_TRUE(shown("Reset To Defaults")) << "the whole label, not cut short";
    click_at(text_start("Reset To Defaults").x + 4, text_start("Reset To Defaults").y + 4);
    ASSERT_TRUE(cm::dialog_shown());
    EXPECT_EQ(cm::app().dialog.heading, "Are you sure you want to reset the project settings to default?");
    cm::answer_dialog(1);
    EXPECT_EQ(s.notes_text, "notes");
    cm::reset_project_settings_to_defaults(nullptr, 0, ctx);
    EXPECT_EQ(s.notes_text, "");
    EXPECT_EQ(s.frames_per_second, 60);
    EXPECT_FALSE(s.show_bbox);
    EXPECT_DOUBLE_EQ(s.loop_region[1], 128.0 / 60.0);
}

// The General rows' labels stand whole: the window opens wide enough for
// the widest, and a width the user drags to afterwards is kept.
TEST_F(Project_Settings_Window, TheGeneralLabelsAreNotCutShort) {
    open("Project Settings");
    steps(2);
    for (std::string_view label : {"Auto-Favorite Changed Parameters", "Export changed parameters to CSV",
                                   "Randomize All Seeds", "Read-only", "Tags"})
        EXPECT_TRUE(shown(label)) << label;
    kui::Window* window = kui::get_window_by_id(ctx, kui::get_id(ctx, "Project Settings"), 0);
    ASSERT_NE(window, nullptr);
    EXPECT_GT(window->rect.w, kui::unit_to_pixels(ctx, kui::Unit(640)));
    const int32_t dragged = kui::unit_to_pixels(ctx, kui::Unit(600));
    window->rect.w = dragged;
    steps(2);
    EXPECT_EQ(window->rect.w, dragged);
}

TEST_F(Project_Settings_Window, TheCsvListsTheParametersThatDifferFromTheDefaultProject) {
    EXPECT_EQ(cm::changed_parameters_csv(project()), "");
    graph::Node* camera = nullptr;
    for (graph::Node* n : project()->graph->nodes)
        if (graph::node_is_kind(n, "Node_Camera")) camera = n;
    ASSERT_NE(camera, nullptr);
    double yaw = 0;
    ASSERT_TRUE(cm::get_node_f64(camera, "exposed.yaw", &yaw));
    ASSERT_TRUE(cm::set_node_f64(camera, "exposed.yaw", yaw + 33));
    const std::string csv = cm::changed_parameters_csv(project());
    ASSERT_FALSE(csv.empty());
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n'), 1) << csv;
    const std::string kind(camera->info->label);
    EXPECT_TRUE(csv.starts_with(kind + ", ")) << csv;
    // The middle field is one of the node's tabs; the last the parameter's label.
    const size_t first = csv.find(", "), second = csv.find(", ", first + 2);
    ASSERT_NE(second, std::string::npos);
    const std::string tab = csv.substr(first + 2, second - first - 2);
    const std::vector<std::string> tabs = graph::get_node_tabs(camera, true);
    EXPECT_NE(std::find(tabs.begin(), tabs.end(), tab), tabs.end()) << tab;
    EXPECT_TRUE(csv.ends_with("\n"));
}

TEST_F(Project_Settings_Window, ThePreviewTakesTheFramesAspectAt128Pixels) {
    cm::Thumbnail t;
    struct Case {
        int64_t columns, rows;
        std::array<int32_t, 2> pixels, expected;
    };
    const Case cases[] = {
        {2, 1, {1024, 512}, {128, 128}},  {1, 1, {1024, 512}, {128, 64}}, {1, 1, {512, 1024}, {64, 128}},
        {4, 4, {1024, 1024}, {128, 128}}, {1, 1, {0, 0}, {128, 128}},     {1, 1, {100000, 1}, {128, 1}},
    };
    for (const Case& c : cases) {
        t.columns = c.columns;
        t.rows = c.rows;
        EXPECT_EQ(cm::thumbnail_preview_size(&t, c.pixels), c.expected) << c.pixels[0] << "x" << c.pixels[1];
    }
    EXPECT_EQ(cm::thumbnail_preview_size(nullptr, {10, 10}), (std::array<int32_t, 2>{128, 128}));
}

TEST_F(Project_Settings_Window, TheThumbnailSectionOffersCaptureOnlyWithAFlipbookRenderNode) {
    open("Project Settings");
    click("Thumbnail");
    EXPECT_TRUE(shown("No Thumbnail"));
    std::vector<graph::Node*> renders;
    graph::collect_render_nodes(project()->graph, &renders);
    ASSERT_FALSE(renders.empty());
    EXPECT_TRUE(shown("Capture"));
    EXPECT_FALSE(shown_starting("There are no Render nodes"));
    for (graph::Node* n : renders)
        graph::node_data<nodes::Node_Render>(n)->export_mode = nodes::Export_Image_Mode::Sequence;
    steps(2);
    EXPECT_TRUE(shown_starting("There are no Render nodes"));
    // Clearing asks first; Dismiss keeps the thumbnail.
    project()->thumbnail = cm::load_thumbnail_custom(std::vector<uint8_t>{1, 2, 3});
    cm::clear_project_thumbnail(nullptr, 1, ctx);
    EXPECT_NE(project()->thumbnail, nullptr);
    cm::clear_project_thumbnail(nullptr, 0, ctx);
    EXPECT_EQ(project()->thumbnail, nullptr);
}

// An imported image takes the first Render node's flipbook grid; without a
// Render node it stays one frame.
TEST_F(Project_Settings_Window, AnImportedThumbnailTakesTheFirstRenderNodesGrid) {
    const std::string png = ::testing::TempDir() + "settings_thumbnail.png";
    {
        std::ofstream out(png, std::ios::binary);
        out << "not decoded by the null renderer";
    }
    std::string asked;
    import_thumbnail_file(png, 4, 4, &asked);
    EXPECT_EQ(asked, "Open Thumbnail");
    ASSERT_NE(project()->thumbnail, nullptr);
    EXPECT_EQ(project()->thumbnail->columns, 4);
    EXPECT_EQ(project()->thumbnail->rows, 4);
    EXPECT_EQ(project()->thumbnail->frame_count, 16);
    EXPECT_TRUE(cm::project_has_changes(project()));
    // An image that does not load shows no preview and no grid fields.
    EXPECT_TRUE(shown("No Thumbnail"));
    EXPECT_FALSE(shown("Columns / Rows"));
    // Without Render nodes the grid stays 1 x 1.
    cm::delete_project(cm::app().current);
    cm::app().current = cm::new_project_with_graph(graph::new_context(&app_test::registry()));
    steps(2);
    click("Import");
    ASSERT_NE(project()->thumbnail, nullptr);
    EXPECT_EQ(project()->thumbnail->columns, 1);
    EXPECT_EQ(project()->thumbnail->rows, 1);
    cm::app().file_dialog = nullptr;
    std::remove(png.c_str());
}

// The worker pool, a file system with its memory mount and the asset context
// that the thumbnail cache reads files with.
struct Thumbnail_Assets {
    kts::Context pool;
    kio::Context files;
    kam::Context assets;
    bool started = false;
    // The UI context reads through them.
    bool start_assets(kui::Context* ui) {
        if (!kts::init(pool, 2)) return false;
        started = true;
        kio::Init_Options options;
        options.flags = kio::Init_Flag::MEM_MOUNT;
        options.kts_ctx = &pool;
        ui->kam_ctx = &assets;
        ui->kts_ctx = &pool;
        return kio::init(&files, options) && kam::init(&assets, &pool, &files);
    }
    void stop_assets() {
        if (!started) return;
        started = false;
        // The reads of the project's thumbnail end before the assets do.
        if (cm::app().current) cm::app().current->thumbnail.reset();
        kam::fini(&assets);
        kio::fini(&files);
        kts::fini(pool);
    }
    ~Thumbnail_Assets() { stop_assets(); }
};

// The project and its thumbnail go, and the cache's reads, before the assets.
void end_assets(Thumbnail_Assets* assets) {
    cm::delete_project(cm::app().current);
    cm::app().current = nullptr;
    cm::app().file_dialog = nullptr;
    kui_thumbnail::fini(cm::thumbnail_cache(cm::app().ui));
    cm::app().ui->kam_ctx = nullptr;
    cm::app().ui->kts_ctx = nullptr;
    assets->stop_assets();
}

// The imported file goes through the thumbnail cache: read and decoded on the
// pool, uncached, its texture made by the per-frame step; the window shows
// it, and saving stores its picture as JPG in the project file.
TEST_F(Project_Settings_Window, AnImportedPngIsShownByTheThumbnailCacheAndSavedAsJpg) {
    Thumbnail_Assets assets;
    ASSERT_TRUE(assets.start_assets(ctx));
    const std::string png = ::testing::TempDir() + "settings_import.png";
    {
        kam::Image_Result image = kam::image_new("picture");
        std::vector<uint8_t> pixels(8 * 4 * 4, 0);
        for (size_t i = 0; i < pixels.size(); i += 4) pixels[i] = 250, pixels[i + 3] = 255;  // red
        kam::image_add_layer(image.image, "rgba", kam::Image_Format::RGBA_UNORM8, 8, 4, pixels,
                             kam::Image_Data_Mode::COPY);
        kio::Stream_Result out = kio::open_path(&assets.files, png, kio::File_Flag::WRITE | kio::File_Flag::CREATE);
        ASSERT_TRUE(out.ok);
        ASSERT_TRUE(kam::image_write_png(&assets.assets, out.stream, image.image, 0));
        kio::stream_close(out.stream);
        kam::image_free(image.image);
    }
    import_thumbnail_file(png, 2, 1);
    ASSERT_NE(project()->thumbnail, nullptr);
    kui_thumbnail::Thumbnail* made = project()->thumbnail->shown;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, kui_thumbnail::Thumbnail_Kind::File);
    EXPECT_EQ(made->path, png);
    EXPECT_FALSE(made->flags & kui_thumbnail::Thumbnail_Flag::Cached);
    EXPECT_TRUE(made->flags & kui_thumbnail::Thumbnail_Flag::User_Set);
    EXPECT_TRUE(project()->thumbnail->image.empty());
    // The cache's clearing, done every frame outside the home screen, leaves it.
    cm::home_screen_release_thumbnails(ctx);
    settle(made, kui_thumbnail::Thumbnail_Flag::Ready);
    ASSERT_TRUE(made->flags & kui_thumbnail::Thumbnail_Flag::Ready);
    EXPECT_EQ(made->picture.width, 8);
    EXPECT_EQ(made->picture.height, 4);
    steps(3);
    EXPECT_FALSE(shown("No Thumbnail"));
    // Played with the grid of the Render node.
    EXPECT_EQ(made->picture.columns, 2);
    EXPECT_EQ(made->picture.rows, 1);
    EXPECT_EQ(made->picture.frame_count, 2);

    // Saved as JPG; the file opens with that picture, its grid and its flag.
    serialize::Bytes saved = cm::project_to_bytes(project());
    ASSERT_FALSE(project()->thumbnail->image.empty());
    EXPECT_EQ(project()->thumbnail->image[0], 0xFF);
    EXPECT_EQ(project()->thumbnail->image[1], 0xD8);
    serialize::Reader reader;
    ASSERT_EQ(serialize::reader_init_from_bytes(reader, saved), serialize::Reader_Error::None);
    cm::Project* opened = nullptr;
    ASSERT_EQ(cm::load_project_internal(reader, nullptr, &opened), serialize::Reader_Error::None);
    ASSERT_NE(opened->thumbnail, nullptr);
    EXPECT_EQ(opened->thumbnail->image, project()->thumbnail->image);
    EXPECT_EQ(opened->thumbnail->columns, 2);
    EXPECT_EQ(opened->thumbnail->frame_count, 2);
    EXPECT_TRUE(opened->thumbnail->animated);
    // A second save stores the same bytes.
    EXPECT_EQ(cm::project_to_bytes(opened), cm::project_to_bytes(project()));
    cm::delete_project(opened);
    end_assets(&assets);
    std::remove(png.c_str());
}

// The encoded image the project holds (its file's stored preview) is drawn
// by the thumbnail cache too, and saved as it is.
TEST_F(Project_Settings_Window, AStoredPreviewIsShownByTheThumbnailCache) {
    Thumbnail_Assets assets;
    ASSERT_TRUE(assets.start_assets(ctx));
    std::vector<uint8_t> rgba(6 * 3 * 4, 120);
    const std::vector<uint8_t> jpg = kam::encode_jpg_rgba8(rgba, 6, 3, 90);
    ASSERT_FALSE(jpg.empty());
    project()->thumbnail = cm::load_thumbnail_custom(jpg);
    open("Project Settings");
    click("Thumbnail");
    kui_thumbnail::Thumbnail* made = project()->thumbnail->shown;
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->kind, kui_thumbnail::Thumbnail_Kind::Custom);
    settle(made, kui_thumbnail::Thumbnail_Flag::Ready);
    ASSERT_TRUE(made->flags & kui_thumbnail::Thumbnail_Flag::Ready);
    EXPECT_EQ(made->picture.width, 6);
    steps(3);
    EXPECT_FALSE(shown("No Thumbnail"));
    EXPECT_EQ(cm::thumbnail_image_to_store(project()->thumbnail.get()).size(), jpg.size());
    end_assets(&assets);
}

// An image the cache cannot decode gives a failed thumbnail: no preview, and
// no preview in the saved file.
TEST_F(Project_Settings_Window, AnImportedFileThatDoesNotDecodeIsNotSaved) {
    Thumbnail_Assets assets;
    ASSERT_TRUE(assets.start_assets(ctx));
    const std::string png = ::testing::TempDir() + "settings_import_broken.png";
    {
        std::ofstream out(png, std::ios::binary);
        out << "not a picture";
    }
    import_thumbnail_file(png, 1, 1);
    ASSERT_NE(project()->thumbnail, nullptr);
    kui_thumbnail::Thumbnail* made = project()->thumbnail->shown;
    ASSERT_NE(made, nullptr);
    settle(made, kui_thumbnail::Thumbnail_Flag::Failed);
    EXPECT_TRUE(made->flags & kui_thumbnail::Thumbnail_Flag::Failed);
    EXPECT_FALSE(cm::thumbnail_ready(project()->thumbnail.get()));
    steps(3);
    EXPECT_TRUE(shown("No Thumbnail"));
    serialize::Bytes saved = cm::project_to_bytes(project());
    serialize::Reader reader;
    ASSERT_EQ(serialize::reader_init_from_bytes(reader, saved), serialize::Reader_Error::None);
    EXPECT_EQ(reader.header.preview.length, 0u);
    end_assets(&assets);
    std::remove(png.c_str());
}

}  // namespace
