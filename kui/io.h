#pragma once
// The toolkit's input record and vocabulary: keys, modifier keys, mouse
// buttons and cursors, key strokes, the cheat-code detector and the slot of a
// click captured outside the window. The platform layer fills the record;
// the toolkit reads nothing else about the keyboard and the mouse.
#include <array>
#include <span>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kui {

struct Rect;

struct Context;
struct Panel;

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

enum class Mouse_Cursor : uint8_t {
    Default = 0, None = 1, I_Beam = 2, Crosshair = 3, Hand = 4,
    Horizontal_Resize = 5, Vertical_Resize = 6, Nwse_Resize = 7, Nesw_Resize = 8,
};
constexpr int mouse_cursor_count = 9;

// Bit sets of mouse buttons and modifiers, 32 bits wide.
using Mouse_Buttons = uint32_t;
using Modifiers = uint32_t;
constexpr Mouse_Buttons bit(Mouse_Button b) { return 1u << uint32_t(b); }
constexpr Modifiers bit(Modifier_Key m) { return 1u << uint32_t(m); }

// A 128-bit set of keys.
struct Key_Set {
    uint64_t words[2] = {0, 0};
    bool has(Key k) const { return (words[uint16_t(k) >> 6] >> (uint16_t(k) & 63)) & 1; }
    void add(Key k) { words[uint16_t(k) >> 6] |= uint64_t(1) << (uint16_t(k) & 63); }
    void remove(Key k) { words[uint16_t(k) >> 6] &= ~(uint64_t(1) << (uint16_t(k) & 63)); }
    bool empty() const { return words[0] == 0 && words[1] == 0; }
    void clear() { words[0] = words[1] = 0; }
    bool operator==(const Key_Set&) const = default;
};

// The modifier a modifier key sets; false for other keys.
bool modifier_of_key(Key key, Modifier_Key* out);

struct Key_Stroke {
    Modifiers modifiers = 0;
    Key key = Key::Invalid;
    bool operator==(const Key_Stroke&) const = default;
};

// A click captured outside the window, reported for one frame: the frame end
// turns a set _ready into complete for exactly the following frame.
struct Global_Mouse_Click {
    uint64_t id = 0;
    std::array<int32_t, 2> pressed_pos{};
    std::array<int32_t, 2> released_pos{};
    bool complete = false;
    bool _ready = false;
};

using Cheat_Code_Func = void (*)();

struct Cheat_Code_Sequence {
    std::vector<Key> keys;
    Cheat_Code_Func fn = nullptr;
};

// Watches the key presses for registered sequences; key_buffer holds the last
// 32 keys pressed, oldest first.
struct Cheat_Code {
    std::vector<Key> key_buffer;
    std::vector<Cheat_Code_Sequence> sequences;
};
constexpr size_t cheat_code_buffer_size = 32;

struct Shortcut_Item {
    Key_Stroke key_stroke;
    std::string command;
};

// Looks strings up by their bytes, whether held or viewed.
struct String_Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The shortcut registry and the commands performed and not yet handled.
// The performed map owns copies of the names: a link's command may be a slice
// of text that is gone by the next frame.
struct Shortcuts {
    std::vector<Shortcut_Item> registered;
    std::unordered_map<std::string, int64_t, String_Hash, std::equal_to<>> performed;
    std::unordered_map<std::string, std::string> labels;
    Panel* active_panel = nullptr;
};

struct Global_Click_Result {
    bool complete = false;
    std::array<int32_t, 2> pressed{};
    std::array<int32_t, 2> released{};
};

using Set_Clipboard_Proc = void (*)(void* udata, std::string_view text);
using Get_Clipboard_Proc = std::string (*)(void* udata);
using Set_Mouse_Pos_Proc = bool (*)(void* udata, std::array<int32_t, 2> position);
using Capture_Global_Click_Proc = Global_Click_Result (*)(void* udata);
// Reads the colours of desktop pixels (screen coordinates) into `rgb`; false
// when the desktop cannot be read.
using Read_Screen_Pixels_Proc = bool (*)(void* udata, std::span<const std::array<int32_t, 2>> points,
                                         std::span<std::array<uint8_t, 3>> rgb);

struct Io {
    void* udata = nullptr;
    Set_Clipboard_Proc set_clipboard = nullptr;
    Get_Clipboard_Proc get_clipboard = nullptr;
    Set_Mouse_Pos_Proc set_mouse_pos = nullptr;
    Capture_Global_Click_Proc capture_global_click = nullptr;
    Read_Screen_Pixels_Proc read_screen_pixels = nullptr;
    std::array<int32_t, 2> window_size{};
    std::array<int32_t, 2> mouse_pos{};
    std::array<int32_t, 2> last_mouse_pos{};
    std::array<int32_t, 2> mouse_pressed_pos{};
    std::array<int32_t, 2> mouse_delta{};
    // The pointer's own motion this frame, summed event by event, and where
    // the platform's events last put it: a move of the pointer by the
    // application (set_mouse_pos) is no motion of the mouse.
    std::array<int32_t, 2> mouse_motion{};
    std::array<int32_t, 2> mouse_event_pos{};
    Mouse_Buttons mouse_down = 0;
    Mouse_Buttons mouse_pressed = 0;
    Mouse_Buttons mouse_released = 0;
    Mouse_Cursor mouse_cursor = Mouse_Cursor::Default;
    Key_Set key_down;
    Key_Set key_pressed;
    Key_Set key_released;
    Key_Set key_repeat;
    std::vector<std::string> dropped_files;
    bool mouse_drag_protection = false;
    Modifiers modifiers = 0;
    Modifiers modifiers_released = 0;
    std::array<int32_t, 2> scroll_steps{};
    std::array<int32_t, 2> scroll_delta{};
    std::vector<char32_t> text;
    Key_Stroke pressed_key_stroke;
    int64_t click_count = 0;
    Mouse_Button last_mouse_button = Mouse_Button::Left;
    double last_mouse_press_time = 0;
    double last_mouse_move_time = 0;
    double last_key_press_time = 0;
    double last_input_time = 0;
    bool active_alt_press = false;
    Shortcuts shortcuts;
    Cheat_Code cheat_code;
    Panel* pressed_panel = nullptr;
    bool use_middle_click_emulation = false;
    bool use_scroll_wheel_emulation = false;
    bool use_mouse_compatibility_mode = false;
    int32_t drag_protection_delta = 0;
    std::array<double, 2> active_in_value{};
    Global_Mouse_Click global_mouse_click;
};

// An input event as the platform layer delivers it, kept in order until a
// frame takes it (apply_input_queue).
enum class Input_Event_Kind : uint8_t {
    Mouse_Position = 0,
    Mouse_Button = 1,
    Mouse_Wheel = 2,
    Key = 3,
    Text = 4,
    Dropped_File = 5,
    Focus_Lost = 6,
    // The pointer put at `pos` by the application: the motion of the events
    // after it counts from there.
    Mouse_Warp = 7,
};

struct Input_Event {
    Input_Event_Kind kind = Input_Event_Kind::Mouse_Position;
    // Wall-clock seconds when it happened: double clicks are measured
    // between the presses themselves, however late a frame takes them.
    double time = 0;
    std::array<int32_t, 2> pos{};     // mouse position and button events
    Mouse_Button button = Mouse_Button::Left;
    bool down = false;                // button and key events
    Key key = Key::Invalid;
    std::array<int32_t, 2> wheel{};   // 120 per notch: x horizontal, y vertical (away from the user)
    char32_t rune = 0;
    std::string path;                 // a dropped file
    bool moved_first = false;         // a press whose pointer motion a frame took already
};

// Ends the frame's input edges; full also forgets everything held.
void reset_input(Context* ctx, bool full);
void register_cheat_code(Context* ctx, const std::vector<Key>& keys, Cheat_Code_Func fn);
void cheat_code_key_pressed(Context* ctx, Key key);
void input_text(Context* ctx, char32_t rune);
void input_dropped_file(Context* ctx, std::string_view path);

// Keyboard and text events as the platform layer delivers them.
void input_key_down(Context* ctx, Key key);
// The same at a given time (of the event, not of the frame).
void input_key_down_at(Context* ctx, Key key, double time);
void input_key_up(Context* ctx, Key key);
// Appends the runes of UTF-8 text; an invalid sequence gives U+FFFD and
// advances one byte.
void input_text_utf8(Context* ctx, std::string_view utf8);

// Mouse messages (the main window's button, motion and wheel input).
void input_mouse_position(Context* ctx, std::array<int32_t, 2> pos);
void input_mouse_button_down(Context* ctx, Mouse_Button button, std::array<int32_t, 2> pos);
void input_mouse_button_down_at(Context* ctx, Mouse_Button button, std::array<int32_t, 2> pos, double time);
// Returns the button reported as released (Middle for an emulated press).
Mouse_Button input_mouse_button_up(Context* ctx, Mouse_Button button, std::array<int32_t, 2> pos);
// The pointer put at a position by the application, not moved by the mouse.
void input_mouse_warp(Context* ctx, std::array<int32_t, 2> pos);
// delta: 120 per notch, positive away from the user.
void input_mouse_wheel(Context* ctx, int32_t delta);
void input_mouse_hwheel(Context* ctx, int32_t delta);

// The input queue. The platform layer queues every input event as it comes;
// each frame step then applies them in order. With trickle on, a frame takes
// events only until one would merge with what the frame already holds, and
// leaves it and all later ones for the next frame: a button or key changes
// at most once per frame (a press and its release within one slow frame are
// seen in two frames, so the click is not lost), one key other than a
// modifier is pressed per frame (two presses of a key type two characters),
// a press waits for a frame in which the pointer already rests where it
// happens (the widget under it holds the hover first), and keys and text
// typed after a click wait for the frame after it (the clicked field is
// focused by then). Without trickle every queued event is applied.
// Returns how many events were applied.
void queue_input(Context* ctx, Input_Event event);
size_t apply_input_queue(Context* ctx, bool trickle);
bool input_queue_empty(const Context* ctx);
// After the platform moved the pointer to `pos` for the application: the
// queued events from index `first` on were read after the move. The platform
// reports the move among them as one more pointer position at `pos`, behind
// the motion the mouse made before it (or leaves it out when no motion came
// between); that position, or else the first of them, becomes the warp, so
// the motion before it counts from where the mouse was and the motion after
// it from `pos`.
void mark_mouse_warp(Context* ctx, size_t first, std::array<int32_t, 2> pos);
// Whether the next button event waiting in the queue is a press of the
// button inside the rectangle (a press a slow frame has not taken yet).
bool press_waiting_in_rect(const Context* ctx, Mouse_Button button, const Rect& rect);

// Commands: performing records the command in this frame; the code that
// implements it asks command_triggered, which answers true once per perform.
void perform_shortcut(Context* ctx, std::string_view command);
bool command_triggered(Context* ctx, std::string_view command);
// The frame's shortcut matching: expires commands three frames old, then
// performs every binding whose stroke was pressed, unless the keys belong to
// a text field: one being edited, or one announced by expect_keyboard_focus
// in the frame before.
void process_shortcuts(Context* ctx);
void expect_keyboard_focus(Context* ctx);

// The input bookkeeping of the frame begin, after the frame counters.
void begin_frame_input(Context* ctx);

}  // namespace kui
