// Key strokes, the shortcut registry and the default bindings.
#include "cindrova2/shortcuts.h"

#include <gtest/gtest.h>

#include <set>

namespace {

namespace cm = cindrova2;

TEST(Shortcuts, StrokeTextAndLabels) {
    struct Case {
        const char* text;
        bool ok;
        const char* label;
    };
    for (const Case& c : {Case{"ctrl+shift+z", true, "Ctrl+Shift+Z"}, Case{"SHIFT+Ctrl+Z", true, "Ctrl+Shift+Z"},
                          Case{"alt+1", true, "Alt+1"}, Case{"ctrl+keypad_add", true, "Ctrl+Keypad_add"},
                          Case{"ctrl+,", true, "Ctrl+,"}, Case{"`", true, "`"}, Case{"ctrl++a", true, "Ctrl+A"},
                          Case{"ctrl+nokey", false, ""}, Case{"", false, ""}}) {
        const cm::Key_Stroke_Parse p = cm::parse_key_stroke(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(cm::shortcut_label(p.stroke), c.label);
            // The label reads back as the same stroke (the file stores labels).
            EXPECT_EQ(cm::parse_key_stroke(cm::shortcut_label(p.stroke)).stroke, p.stroke);
        }
    }
}

TEST(Shortcuts, DefaultTable) {
    const auto& table = cm::default_shortcuts();
    ASSERT_EQ(table.size(), 112u);
    EXPECT_EQ(table.front().stroke, "ctrl+q");
    EXPECT_EQ(table.front().command, "quit");
    EXPECT_EQ(table.back().command, "camera-pan-up");
    std::set<std::string> commands;
    for (const auto& row : table) {
        EXPECT_TRUE(cm::parse_key_stroke(row.stroke).ok) << row.stroke;
        commands.insert(row.command);
    }
    EXPECT_EQ(commands.size(), 104u);

    cm::Shortcut_Registry empty;
    cm::register_default_shortcuts(empty);
    EXPECT_EQ(empty.registered.size(), 112u);
    EXPECT_EQ(*cm::find_shortcut(empty, cm::parse_key_stroke("keypad_add").stroke), "camera-zoom-in");
    EXPECT_EQ(*cm::find_shortcut(empty, cm::parse_key_stroke("ctrl+keypad_add").stroke), "zoom-in");
}

TEST(Shortcuts, UserBindingsWin) {
    cm::Shortcut_Registry r;
    cm::add_shortcut(r, "ctrl+q", "open-preferences");   // ctrl+q taken by the user
    cm::add_shortcut(r, "ctrl+k", "undo");               // undo moved to another stroke
    cm::register_default_shortcuts(r);
    EXPECT_EQ(*cm::find_shortcut(r, cm::parse_key_stroke("ctrl+q").stroke), "open-preferences");
    EXPECT_EQ(*cm::find_shortcut(r, cm::parse_key_stroke("ctrl+z").stroke), "undo");
    EXPECT_EQ(*cm::find_shortcut(r, cm::parse_key_stroke("ctrl+k").stroke), "undo");
    size_t quit = 0;
    for (const auto& item : r.registered) quit += item.command == "quit";
    EXPECT_EQ(quit, 0u);
    // Rebinding replaces the command, the item stays where it was.
    cm::add_shortcut(r, "ctrl+k", "redo");
    EXPECT_EQ(r.registered[1].command, "redo");
}

}  // namespace
