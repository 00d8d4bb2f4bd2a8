#pragma once
// The toolkit's input vocabulary: keys, modifier keys and mouse buttons.
#include <cstdint>

namespace kui {

// Bit k of a key set is key k. Keys 1 to 8 are the modifier keys.
enum class Key : uint16_t {
    Invalid = 0,
    Left_Ctrl = 1, Left_Shift = 2, Left_Alt = 3, Left_Super = 4,
    Right_Ctrl = 5, Right_Shift = 6, Right_Alt = 7, Right_Super = 8,
    Escape = 9, Return = 10, Tab = 11, Backspace = 12, Space = 13, Delete = 14, Insert = 15,
    Apostrophe = 16, Comma = 17, Minus = 18, Period = 19, Slash = 20, Semicolon = 21, Equal = 22,
    Backslash = 23, Left_Bracket = 24, Right_Bracket = 25, Grave_Accent = 26,
    Home = 27, End = 28, Page_Up = 29, Page_Down = 30, Capslock = 31,
    A = 32, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Key_1 = 58, Key_2, Key_3, Key_4, Key_5, Key_6, Key_7, Key_8, Key_9, Key_0 = 67,
    Kp_0 = 68, Kp_1, Kp_2, Kp_3, Kp_4, Kp_5, Kp_6, Kp_7, Kp_8, Kp_9,
    Kp_Divide = 78, Kp_Multiply = 79, Kp_Subtract = 80, Kp_Add = 81, Kp_Enter = 82, Kp_Decimal = 83,
    F1 = 84, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
    Right = 96, Up = 97, Left = 98, Down = 99,
};

// As a bit set: Ctrl 1, Shift 2, Alt 4, Super 8.
enum class Modifier_Key : uint8_t { Ctrl = 0, Shift = 1, Alt = 2, Super = 3 };

enum class Mouse_Button : uint8_t { Left = 0, Right = 1, Middle = 2 };

}  // namespace kui
