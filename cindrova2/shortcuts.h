#pragma once
// Keyboard shortcuts: the key-stroke text form ("ctrl+shift+z"), the
// registry of bindings (one command per key stroke, in registration order)
// and the application's default bindings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kui/io.h"

namespace cindrova2 {

// Modifier bits: Ctrl 1, Shift 2, Alt 4, Super 8.
struct Key_Stroke {
    uint8_t modifiers = 0;
    kui::Key key = kui::Key::Invalid;
    bool operator==(const Key_Stroke&) const = default;
};

struct Key_Stroke_Parse {
    Key_Stroke stroke;
    bool ok = false;
};
// Splits at "+"; "ctrl", "shift", "alt", "super" (any case) add modifiers,
// the first part that names a key ends the parse; other parts are skipped.
Key_Stroke_Parse parse_key_stroke(std::string_view text);
// "Ctrl+", "Alt+", "Super+", "Shift+" as present, then the key's name with its
// first character upper-cased ("Ctrl+Shift+Z", "Ctrl+Keypad_add").
std::string shortcut_label(Key_Stroke stroke);
// The lower-case key name ("keypad_add", ",", "f1").
std::string_view key_name(kui::Key key);

struct Shortcut_Item {
    Key_Stroke key_stroke;
    std::string command;
};
struct Shortcut_Registry {
    std::vector<Shortcut_Item> registered;
};
// Binds the stroke to the command, replacing the command of an existing
// binding of the same stroke; a text that does not parse binds nothing.
void add_shortcut(Shortcut_Registry& registry, std::string_view stroke_text, std::string_view command);
// The bound command of a stroke, or null.
const std::string* find_shortcut(const Shortcut_Registry& registry, Key_Stroke stroke);

struct Default_Shortcut {
    std::string stroke;
    std::string command;
};
// The built-in default bindings, in table order.
const std::vector<Default_Shortcut>& default_shortcuts();
// Registers every default whose stroke is still free; strokes the user bound
// keep the user's command.
void register_default_shortcuts(Shortcut_Registry& registry);

}  // namespace cindrova2
