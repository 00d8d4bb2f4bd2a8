#pragma once
// Key strokes in text form, the shortcut registry and command labels.
#include <string>
#include <string_view>

#include "kui/io.h"

namespace kui {

struct Parsed_Key_Stroke {
    Key_Stroke stroke;
    bool ok = false;
};

// The lower-case name of a key ("lctrl", "pageup", ",", "keypad_add", ...).
std::string_view key_name(Key key);
// "ctrl+shift+z" and the like: modifiers in any order and case, then a key
// name; parts after the key are ignored; no key name fails.
Parsed_Key_Stroke parse_key_stroke(std::string_view text);
// "Ctrl+Alt+Super+Shift+" as held, then the key name with its first
// character upper-cased.
std::string shortcut_label(const Key_Stroke& stroke);
// Binds the stroke to the command, rebinding an existing equal stroke; a
// stroke text that names no key registers nothing.
void add_shortcut(Shortcuts* shortcuts, std::string_view stroke_text, std::string_view command);
// The display form of the first binding of the command, empty when none.
std::string command_shortcut_text(const Shortcuts* shortcuts, std::string_view command);
// The label the application gave the command, else its title.
std::string get_command_label(const Context* ctx, std::string_view command);

}  // namespace kui
