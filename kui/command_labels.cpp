// Key-stroke texts, the shortcut registry and command labels.
#include <array>
#include <cctype>

#include "kui/kui.h"
#include "kui/shortcuts.h"
#include "kui/strings.h"

namespace kui {

namespace {

constexpr std::array<std::string_view, 100> key_names = {
    "invalid", "lctrl", "lshift", "lalt", "lsuper", "rctrl", "rshift", "ralt", "rsuper", "escape", "return", "tab",
    "backspace", "space", "delete", "insert", "'", ",", "-", ".", "/", ";", "=", "\\", "[", "]", "`", "home",
    "end", "pageup", "pagedown", "capslock", "a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l", "m",
    "n", "o", "p", "q", "r", "s", "t", "u", "v", "w", "x", "y", "z", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "0", "keypad_0", "keypad_1", "keypad_2", "keypad_3", "keypad_4", "keypad_5", "keypad_6", "keypad_7",
    "keypad_8", "keypad_9", "keypad_divide", "keypad_multiply", "keypad_subtract", "keypad_add", "keypad_enter",
    "keypad_decimal", "f1", "f2", "f3", "f4", "f5", "f6", "f7", "f8", "f9", "f10", "f11", "f12", "right", "up",
    "left", "down",
};

}  // namespace

std::string_view key_name(Key key) {
    const size_t i = size_t(key);
    return i < key_names.size() ? key_names[i] : key_names[0];
}

Parsed_Key_Stroke parse_key_stroke(std::string_view text) {
    Parsed_Key_Stroke out;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('+', start);
        if (end == std::string_view::npos) end = text.size();
        std::string part(text.substr(start, end - start));
        for (char& c : part) c = char(std::tolower(uint8_t(c)));
        if (part == "alt") out.stroke.modifiers |= bit(Modifier_Key::Alt);
        else if (part == "shift") out.stroke.modifiers |= bit(Modifier_Key::Shift);
        else if (part == "super") out.stroke.modifiers |= bit(Modifier_Key::Super);
        else if (part == "ctrl") out.stroke.modifiers |= bit(Modifier_Key::Ctrl);
        else {
            for (size_t k = 0; k < key_names.size(); k++) {
                if (key_names[k] == part) {
                    out.stroke.key = Key(k);
                    out.ok = true;
                    return out;
                }
            }
        }
        start = end + 1;
    }
    return out;
}

std::string shortcut_label(const Key_Stroke& stroke) {
    std::string out;
    if (stroke.modifiers & bit(Modifier_Key::Ctrl)) out += "Ctrl+";
    if (stroke.modifiers & bit(Modifier_Key::Alt)) out += "Alt+";
    if (stroke.modifiers & bit(Modifier_Key::Super)) out += "Super+";
    if (stroke.modifiers & bit(Modifier_Key::Shift)) out += "Shift+";
    std::string name(key_name(stroke.key));
    if (!name.empty()) name[0] = char(std::toupper(uint8_t(name[0])));
    return out + name;
}

void add_shortcut(Shortcuts* s, std::string_view stroke_text, std::string_view command) {
    const Parsed_Key_Stroke parsed = parse_key_stroke(stroke_text);
    if (!parsed.ok) return;
    for (Shortcut_Item& item : s->registered) {
        if (item.key_stroke == parsed.stroke) {
            item.command = std::string(command);
            return;
        }
    }
    s->registered.push_back({parsed.stroke, std::string(command)});
}

std::string command_shortcut_text(const Shortcuts* s, std::string_view command) {
    for (const Shortcut_Item& item : s->registered)
        if (item.command == command) return shortcut_label(item.key_stroke);
    return {};
}

std::string get_command_label(const Context* ctx, std::string_view command) {
    const auto& labels = ctx->io.shortcuts.labels;
    auto found = labels.find(std::string(command));
    if (found != labels.end()) return found->second;
    return identifier_to_title(command);
}

}  // namespace kui
