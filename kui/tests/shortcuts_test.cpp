// Key-stroke texts, registration, matching, expiry and command labels.
#include <gtest/gtest.h>

#include "kui/kui.h"
#include "kui/shortcuts.h"
#include "kui/widgets.h"
#include "kui_fixture.h"

namespace {

using kui::Key;
constexpr kui::Modifiers Ctrl = kui::bit(kui::Modifier_Key::Ctrl), Shift = kui::bit(kui::Modifier_Key::Shift),
                         Alt = kui::bit(kui::Modifier_Key::Alt), Super = kui::bit(kui::Modifier_Key::Super);

TEST(ParseKeyStroke, Table) {
    struct Case {
        const char* text;
        bool ok;
        kui::Modifiers mods;
        Key key;
        const char* label;
    } cases[] = {
        {"ctrl+shift+s", true, Ctrl | Shift, Key::S, "Ctrl+Shift+S"},
        {"Ctrl+Shift+S", true, Ctrl | Shift, Key::S, "Ctrl+Shift+S"},
        {"shift+ctrl+S", true, Ctrl | Shift, Key::S, "Ctrl+Shift+S"},
        {"ctrl+", false, Ctrl, Key::Invalid, nullptr},
        {"ctrl+foo", false, Ctrl, Key::Invalid, nullptr},
        {"ctrl+a+b", true, Ctrl, Key::A, "Ctrl+A"},
        {"a", true, 0, Key::A, "A"},
        {"alt+1", true, Alt, Key::Key_1, "Alt+1"},
        {"ctrl+keypad_add", true, Ctrl, Key::Kp_Add, "Ctrl+Keypad_add"},
        {"ctrl+,", true, Ctrl, Key::Comma, "Ctrl+,"},
        {"`", true, 0, Key::Grave_Accent, "`"},
        {"shift+super+alt+ctrl+f12", true, Ctrl | Shift | Alt | Super, Key::F12, "Ctrl+Alt+Super+Shift+F12"},
        {"ctrl++z", true, Ctrl, Key::Z, "Ctrl+Z"},
        {"invalid", true, 0, Key::Invalid, "Invalid"},
        {"", false, 0, Key::Invalid, nullptr},
    };
    for (const Case& c : cases) {
        const kui::Parsed_Key_Stroke p = kui::parse_key_stroke(c.text);
        EXPECT_EQ(p.ok, c.ok) << c.text;
        EXPECT_EQ(p.stroke.modifiers, c.mods) << c.text;
        EXPECT_EQ(p.stroke.key, c.key) << c.text;
        if (c.label) {
            EXPECT_EQ(kui::shortcut_label(p.stroke), c.label) << c.text;
        }
    }
}

TEST(KeyNames, EveryKeyParsesBackToItself) {
    for (int k = 1; k < 100; k++) {
        const kui::Parsed_Key_Stroke p = kui::parse_key_stroke(kui::key_name(Key(k)));
        EXPECT_TRUE(p.ok) << k;
        EXPECT_EQ(int(p.stroke.key), k) << kui::key_name(Key(k));
    }
    EXPECT_EQ(kui::key_name(Key::Page_Up), "pageup");
    EXPECT_EQ(kui::key_name(Key::Kp_Decimal), "keypad_decimal");
    EXPECT_EQ(kui::key_name(Key::Down), "down");
}

TEST(AddShortcut, RebindsTheSameStrokeAndIgnoresBadText) {
    kui::Shortcuts s;
    kui::add_shortcut(&s, "ctrl+s", "project-save");
    kui::add_shortcut(&s, "ctrl+s", "project-save-as");
    kui::add_shortcut(&s, "ctrl+foo", "nothing");
    ASSERT_EQ(s.registered.size(), 1u);
    EXPECT_EQ(s.registered[0].command, "project-save-as");
    kui::add_shortcut(&s, "ctrl+shift+z", "redo");
    kui::add_shortcut(&s, "ctrl+y", "redo");
    EXPECT_EQ(s.registered.size(), 3u);
    EXPECT_EQ(kui::command_shortcut_text(&s, "redo"), "Ctrl+Shift+Z");
    EXPECT_EQ(kui::command_shortcut_text(&s, "unbound"), "");
}

struct Frames : kui_test::Harness {
    void key(Key k) { kui::input_key_down(ctx.get(), k); }
    void key_up(Key k) { kui::input_key_up(ctx.get(), k); }
};

TEST(Shortcuts, ExactModifiersAndNoneWhileAWidgetIsActive) {
    Frames h;
    kui::add_shortcut(&h.ctx->io.shortcuts, "c", "create-comment");
    kui::add_shortcut(&h.ctx->io.shortcuts, "ctrl+c", "copy");
    h.key(Key::Left_Ctrl);
    h.key(Key::C);
    bool copy = false, comment = false;
    h.frame([&] {
        copy = kui::command_triggered(h.ctx.get(), "copy");
        comment = kui::command_triggered(h.ctx.get(), "create-comment");
    });
    EXPECT_TRUE(copy);
    EXPECT_FALSE(comment);
    h.key_up(Key::C);
    h.key_up(Key::Left_Ctrl);
    h.frame([] {});

    // C pressed while a text field is active performs nothing.
    h.frame([&] {
        h.ctx->active_id = 1234;
        h.ctx->updated_active = true;
    });
    h.key(Key::C);
    h.frame([&] {
        comment = kui::command_triggered(h.ctx.get(), "create-comment");
        h.ctx->updated_active = true;
    });
    EXPECT_FALSE(comment);
}

// A field about to take the focus owns the keys typed in the frame before it
// does: announced by expect_keyboard_focus, shortcuts wait one frame; a text
// edit still open (its box not active this frame yet) holds them too.
TEST(Shortcuts, NoneWhileATextFieldIsAboutToTakeTheFocus) {
    Frames h;
    kui::add_shortcut(&h.ctx->io.shortcuts, "a", "toggle-timeline-autokey");
    bool fired = false;
    h.frame([&] { kui::expect_keyboard_focus(h.ctx.get()); });
    h.key(Key::A);
    h.frame([&] { fired = kui::command_triggered(h.ctx.get(), "toggle-timeline-autokey"); });
    EXPECT_FALSE(fired);
    h.key_up(Key::A);
    h.frame([] {});
    // Announced once: the frame after, the stroke is a shortcut again.
    h.key(Key::A);
    h.frame([&] { fired = kui::command_triggered(h.ctx.get(), "toggle-timeline-autokey"); });
    EXPECT_TRUE(fired);
    h.key_up(Key::A);
    h.frame([] {});

    h.ctx->text_edit_state.id = 99;
    h.key(Key::A);
    h.frame([&] { fired = kui::command_triggered(h.ctx.get(), "toggle-timeline-autokey"); });
    EXPECT_FALSE(fired);
    h.ctx->text_edit_state.id = 0;
}

TEST(Shortcuts, ThreeFrameExpiryAndOneTriggerPerPerform) {
    struct Case {
        int handled_after;  // frames after the perform
        bool expected;
    } cases[] = {{0, true}, {1, true}, {2, true}, {3, false}};
    for (const Case& c : cases) {
        Frames h;
        bool got = false, second = true;
        h.frame([&] { kui::perform_shortcut(h.ctx.get(), "undo"); });
        for (int i = 1; i < c.handled_after; i++) h.frame([] {});
        if (c.handled_after == 0) {
            // Handled in the frame it was performed in.
            Frames h2;
            h2.frame([&] {
                kui::perform_shortcut(h2.ctx.get(), "undo");
                got = kui::command_triggered(h2.ctx.get(), "undo");
                second = kui::command_triggered(h2.ctx.get(), "undo");
            });
        } else {
            h.frame([&] {
                got = kui::command_triggered(h.ctx.get(), "undo");
                second = kui::command_triggered(h.ctx.get(), "undo");
            });
        }
        EXPECT_EQ(got, c.expected) << c.handled_after;
        EXPECT_FALSE(second) << c.handled_after;
    }
}

TEST(Shortcuts, PerformedNamesAreCopied) {
    Frames h;
    h.frame([&] {
        std::string link_target = "shortcut://project-save-as and more text";
        kui::perform_shortcut(h.ctx.get(), std::string_view(link_target).substr(11, 15));
        link_target.assign(link_target.size(), 'x');
    });
    bool got = false;
    h.frame([&] { got = kui::command_triggered(h.ctx.get(), "project-save-as"); });
    EXPECT_TRUE(got);
}

TEST(CommandLabel, LabelTableThenTitle) {
    Frames h;
    h.ctx->io.shortcuts.labels["project-save-as"] = "Save As...";
    EXPECT_EQ(kui::get_command_label(h.ctx.get(), "project-save-as"), "Save As...");
    EXPECT_EQ(kui::get_command_label(h.ctx.get(), "toggle-fullscreen-under-mouse"), "Toggle Fullscreen Under Mouse");
}

}  // namespace

namespace {

TEST(CommandMenuItem, ShowsTheFirstStrokeAndPerformsOnClick) {
    Frames h;
    kui::add_shortcut(&h.ctx->io.shortcuts, "ctrl+shift+z", "redo");
    kui::add_shortcut(&h.ctx->io.shortcuts, "ctrl+y", "redo");
    EXPECT_EQ(kui::command_shortcut_text(&h.ctx->io.shortcuts, "redo"), "Ctrl+Shift+Z");
    bool performed = false;
    auto item = [&] {
        kui::push_layout(h.ctx.get(), {0, 0, 200, 400}, {0, 0});
        kui::command_menu_item(h.ctx.get(), "redo", "Redo", "", 0);
        kui::pop_layout(h.ctx.get());
        performed = kui::command_triggered(h.ctx.get(), "redo");
    };
    h.move(10, 10);
    h.frame(item);
    h.frame(item);
    EXPECT_FALSE(performed);
    h.press(10, 10);
    h.frame(item);
    h.release(10, 10);
    h.frame(item);
    EXPECT_TRUE(performed);
}

}  // namespace
