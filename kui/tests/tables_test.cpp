// The platform layer's key and mouse-message maps and the text box's
// multi-line actions.
#include <SDL_keycode.h>
#include <gtest/gtest.h>

#include "kui/sdl/io_map.h"
#include "kui/sdl/mouse_handling_windows.h"
#include "kui/textbox.h"

namespace {

using kui::Key;

struct Key_Maps : ::testing::Test {
    void SetUp() override {
        kui_sdl::init_key_map();
        kui_sdl::init_mouse_message_map();
        kui::init_multiline_only_actions();
    }
};

TEST_F(Key_Maps, EveryRowOfTheMapTranslatesBySdlCode) {
    struct Case {
        SDL_Keycode code;
        Key key;
    };
    const Case cases[] = {
        {SDLK_a, Key::A},
        {SDLK_z, Key::Z},
        {SDLK_1, Key::Key_1},
        {SDLK_9, Key::Key_9},
        {SDLK_0, Key::Key_0},
        {SDLK_F1, Key::F1},
        {SDLK_F12, Key::F12},
        {SDLK_BACKQUOTE, Key::Grave_Accent},
        {SDLK_COMMA, Key::Comma},
        {SDLK_MINUS, Key::Minus},
        {SDLK_PERIOD, Key::Period},
        {SDLK_SLASH, Key::Slash},
        {SDLK_SEMICOLON, Key::Semicolon},
        {SDLK_EQUALS, Key::Equal},
        {SDLK_BACKSLASH, Key::Backslash},
        {SDLK_LEFTBRACKET, Key::Left_Bracket},
        {SDLK_RIGHTBRACKET, Key::Right_Bracket},
        {SDLK_HOME, Key::Home},
        {SDLK_END, Key::End},
        {SDLK_PAGEUP, Key::Page_Up},
        {SDLK_PAGEDOWN, Key::Page_Down},
        {SDLK_CAPSLOCK, Key::Capslock},
        {SDLK_KP_0, Key::Kp_0},
        {SDLK_KP_1, Key::Kp_1},
        {SDLK_KP_9, Key::Kp_9},
        {SDLK_KP_DIVIDE, Key::Kp_Divide},
        {SDLK_KP_MULTIPLY, Key::Kp_Multiply},
        {SDLK_KP_MINUS, Key::Kp_Subtract},
        {SDLK_KP_PLUS, Key::Kp_Add},
        {SDLK_KP_ENTER, Key::Kp_Enter},
        {SDLK_KP_DECIMAL, Key::Kp_Decimal},
        {SDLK_ESCAPE, Key::Escape},
        {SDLK_SPACE, Key::Space},
        {SDLK_TAB, Key::Tab},
        {SDLK_RETURN, Key::Return},
        {SDLK_BACKSPACE, Key::Backspace},
        {SDLK_DELETE, Key::Delete},
        {SDLK_LCTRL, Key::Left_Ctrl},
        {SDLK_LSHIFT, Key::Left_Shift},
        {SDLK_LALT, Key::Left_Alt},
        {SDLK_LGUI, Key::Left_Super},
        {SDLK_RCTRL, Key::Right_Ctrl},
        {SDLK_RSHIFT, Key::Right_Shift},
        {SDLK_RALT, Key::Right_Alt},
        {SDLK_RGUI, Key::Right_Super},
        {SDLK_RIGHT, Key::Right},
        {SDLK_UP, Key::Up},
        {SDLK_LEFT, Key::Left},
        {SDLK_DOWN, Key::Down},
    };
    for (const Case& c : cases) {
        auto key = kui_sdl::translate_key(uint32_t(c.code));
        ASSERT_TRUE(key.has_value()) << c.code;
        EXPECT_EQ(*key, c.key) << c.code;
    }
    EXPECT_EQ(kui_sdl::key_map().size(), 97u);
}

TEST_F(Key_Maps, KeysOutsideTheMapAreDropped) {
    // The keypad period key counts only by its decimal code; keypad Enter is not Return.
    EXPECT_FALSE(kui_sdl::translate_key(uint32_t(SDLK_KP_PERIOD)).has_value());
    EXPECT_EQ(kui_sdl::translate_key(uint32_t(SDLK_KP_ENTER)), Key::Kp_Enter);
    EXPECT_FALSE(kui_sdl::translate_key(uint32_t(SDLK_F13)).has_value());
    EXPECT_FALSE(kui_sdl::translate_key(uint32_t(SDLK_UNKNOWN)).has_value());
    EXPECT_FALSE(kui_sdl::translate_key(uint32_t('A')).has_value());  // codes are lower case
    // Insert and Apostrophe never come from the keyboard.
    EXPECT_FALSE(kui_sdl::translate_key(uint32_t(SDLK_INSERT)).has_value());
    EXPECT_FALSE(kui_sdl::translate_key(uint32_t(SDLK_QUOTE)).has_value());
}

TEST_F(Key_Maps, MouseMessagesNameTheirButton) {
    struct Case {
        uint32_t message;
        kui::Mouse_Button button;
    };
    const Case cases[] = {{0x201, kui::Mouse_Button::Left},   {0x202, kui::Mouse_Button::Left},
                          {0x204, kui::Mouse_Button::Right},  {0x205, kui::Mouse_Button::Right},
                          {0x207, kui::Mouse_Button::Middle}, {0x208, kui::Mouse_Button::Middle}};
    for (const Case& c : cases) EXPECT_EQ(kui_sdl::translate_mouse_message(c.message), c.button) << c.message;
    EXPECT_EQ(kui_sdl::mouse_message_map().size(), 6u);
    EXPECT_FALSE(kui_sdl::translate_mouse_message(0x200).has_value());  // WM_MOUSEMOVE
    EXPECT_FALSE(kui_sdl::translate_mouse_message(0x203).has_value());  // WM_LBUTTONDBLCLK
}

TEST_F(Key_Maps, OnlyMultiLineBoxesBreakLinesAndMoveBetweenLines) {
    using A = kui::Text_Edit_Action;
    EXPECT_EQ(kui::multiline_only_actions().size(), 5u);
    for (A a : {A::New_Line, A::Up, A::Down, A::Select_Up, A::Select_Down}) {
        EXPECT_FALSE(kui::textbox_performs(a, false)) << int(a);
        EXPECT_TRUE(kui::textbox_performs(a, true)) << int(a);
    }
    for (A a : {A::Undo, A::Paste, A::Left, A::Line_End, A::Select_Left, A::Select_Line_End})
        EXPECT_TRUE(kui::textbox_performs(a, false)) << int(a);
    EXPECT_EQ(int(A::New_Line), 10);
    EXPECT_EQ(int(A::Select_Down), 24);
}

}  // namespace
