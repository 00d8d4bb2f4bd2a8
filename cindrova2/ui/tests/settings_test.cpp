// The settings windows frame by frame: the preferences window's sections and
// their search filter, the integer fields' text, the shortcut editor's rows,
// rebinding, conflicts and resets, and what the edited preferences change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/shortcuts.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/ui/tests/ui_fixture.h"
#include "cindrova2/ui/ui_main.h"
#include "cindrova2/ui/ui_settings.h"
#include "kui/io.h"
#include "kui/layout.h"
#include "kui/tests/kui_fixture.h"
#include "kui/windows.h"

namespace {

namespace cm = cindrova2;

struct Settings_Window : ui_test::Window_Test {
    void SetUp() override {
        Window_Test::SetUp();
        cm::preferences_window() = cm::Preferences_Window{};
        cm::register_default_shortcuts(ctx->io.shortcuts);
    }
    void step() override {
        ctx->lookup.active = true;
        h->frame([&] {
            kui_dialog_box::dialog_box(ctx, &cm::app().dialog);
            cm::open_requested_window(ctx);
            cm::ui_preferences(ctx);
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
    bool label_shown(std::string_view s) const {
        std::vector<std::string> runs;
        kui::Rect last{-100, -100, 0, 0};
        for (const kui::Lookup_Item& it : ctx->lookup.items) {
            if (it.type != kui::Lookup_Item_Type::Text) continue;
            if (!runs.empty() && it.rect.y == last.y && std::abs(it.rect.x - (last.x + last.w)) <= 1)
                runs.back() += it.str;
            else
                runs.push_back(it.str);
            last = it.rect;
        }
        return std::find(runs.begin(), runs.end(), s) != runs.end();
    }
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
        EXPECT_EQ(cm::preferences_window().search, c.query);
        for (std::string_view s : c.kept) EXPECT_TRUE(label_shown(s)) << s;
        for (std::string_view s : c.hidden) EXPECT_FALSE(label_shown(s)) << s;
        // Another section empties the search.
        section(c.section == "Camera" ? "General" : "Camera");
        EXPECT_EQ(cm::preferences_window().search, "");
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

// ---- the shortcut editor ---------------------------------------------------

const cm::Shortcut_Row* row_of(const std::vector<cm::Shortcut_Row>& rows, std::string_view command) {
    for (const cm::Shortcut_Row& r : rows)
        if (r.command == command) return &r;
    return nullptr;
}

TEST_F(Settings_Window, EachDefaultCommandIsListedOnceWithAllItsStrokes) {
    const std::vector<cm::Shortcut_Row> rows = cm::shortcut_rows(ctx->io.shortcuts, "");
    EXPECT_EQ(rows.size(), 104u);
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
    search("pause");
    const kui::Rect title = text("Pause");
    ASSERT_GE(title.x, 0);
    click_rect(command_button(title, 0));
    EXPECT_EQ(cm::preferences_window().command_being_mapped, "pause");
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
}

}  // namespace
