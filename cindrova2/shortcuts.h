#pragma once
// Keyboard shortcuts: the key-stroke text form ("ctrl+shift+z"), binding
// strokes in the toolkit's shortcut registry (one command per key stroke, in
// registration order; the toolkit matches key presses against it) and the
// application's default bindings.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kui/io.h"

namespace cindrova2 {

using Key_Stroke = kui::Key_Stroke;
using Shortcut_Item = kui::Shortcut_Item;
using Shortcut_Registry = kui::Shortcuts;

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
// The commands the command palette and the shortcut editor offer: those of
// the default table, once each in the order of their first entry, then the
// handled commands that have no default stroke (quitting without the
// question, the software cursor, the input feedback, the application
// fullscreen and the fixed capture size).
const std::vector<std::string>& listed_commands();
// The commands that act while their keys are held rather than once per
// press (the first-person moves of the camera): no default stroke, bound in
// the shortcut editor, not offered by the command palette.
const std::vector<std::string>& held_commands();

}  // namespace cindrova2
