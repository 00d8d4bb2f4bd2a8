#include "cindrova2/shortcuts.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "base/embedded.h"
#include "base/log.h"

extern const base::Embedded_File cindrova2_shortcuts_files[];
extern const size_t cindrova2_shortcuts_file_count;

namespace cindrova2 {

namespace {

constexpr size_t KEY_NAME_COUNT = 100;

const std::array<std::string, KEY_NAME_COUNT>& key_names() {
    static const std::array<std::string, KEY_NAME_COUNT> names = [] {
        std::array<std::string, KEY_NAME_COUNT> n;
        size_t i = 0;
        for (const char* s : {"invalid", "lctrl", "lshift", "lalt", "lsuper", "rctrl", "rshift", "ralt", "rsuper",
                              "escape", "return", "tab", "backspace", "space", "delete", "insert"})
            n[i++] = s;
        for (char c : std::string_view("',-./;=\\[]`")) n[i++] = std::string(1, c);
        for (const char* s : {"home", "end", "pageup", "pagedown", "capslock"}) n[i++] = s;
        for (char c = 'a'; c <= 'z'; ++c) n[i++] = std::string(1, c);
        for (char c = '1'; c <= '9'; ++c) n[i++] = std::string(1, c);
        n[i++] = "0";
        for (char c = '0'; c <= '9'; ++c) n[i++] = std::string("keypad_") + c;
        for (const char* s : {"keypad_divide", "keypad_multiply", "keypad_subtract", "keypad_add", "keypad_enter",
                              "keypad_decimal"})
            n[i++] = s;
        for (int f = 1; f <= 12; ++f) n[i++] = "f" + std::to_string(f);
        for (const char* s : {"right", "up", "left", "down"}) n[i++] = s;
        return n;
    }();
    return names;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c + 32);
    return out;
}

std::vector<Default_Shortcut> load_default_table() {
    std::vector<Default_Shortcut> rows;
    if (cindrova2_shortcuts_file_count == 0) return rows;
    const base::Embedded_File& file = cindrova2_shortcuts_files[0];
    std::string_view text(reinterpret_cast<const char*>(file.data), file.size);
    while (!text.empty()) {
        const size_t eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        if (line.empty() || line[0] == '#') continue;
        const size_t tab = line.find('\t');
        if (tab == std::string_view::npos) continue;
        rows.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
    }
    return rows;
}

}  // namespace

std::string_view key_name(kui::Key key) {
    const size_t i = size_t(key);
    return i < KEY_NAME_COUNT ? std::string_view(key_names()[i]) : std::string_view("invalid");
}

Key_Stroke_Parse parse_key_stroke(std::string_view text) {
    Key_Stroke_Parse r;
    size_t pos = 0;
    while (pos <= text.size()) {
        size_t plus = text.find('+', pos);
        if (plus == std::string_view::npos) plus = text.size();
        const std::string part = ascii_lower(text.substr(pos, plus - pos));
        pos = plus + 1;
        if (part == "alt") r.stroke.modifiers |= kui::bit(kui::Modifier_Key::Alt);
        else if (part == "shift") r.stroke.modifiers |= kui::bit(kui::Modifier_Key::Shift);
        else if (part == "super") r.stroke.modifiers |= kui::bit(kui::Modifier_Key::Super);
        else if (part == "ctrl") r.stroke.modifiers |= kui::bit(kui::Modifier_Key::Ctrl);
        else {
            const auto& names = key_names();
            for (size_t i = 0; i < KEY_NAME_COUNT; ++i)
                if (names[i] == part) {
                    r.stroke.key = kui::Key(i);
                    r.ok = true;
                    return r;
                }
        }
    }
    return r;
}

std::string shortcut_label(Key_Stroke stroke) {
    std::string s;
    if (stroke.modifiers & kui::bit(kui::Modifier_Key::Ctrl)) s += "Ctrl+";
    if (stroke.modifiers & kui::bit(kui::Modifier_Key::Alt)) s += "Alt+";
    if (stroke.modifiers & kui::bit(kui::Modifier_Key::Super)) s += "Super+";
    if (stroke.modifiers & kui::bit(kui::Modifier_Key::Shift)) s += "Shift+";
    std::string name(key_name(stroke.key));
    if (!name.empty() && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 32);
    return s + name;
}

void add_shortcut(Shortcut_Registry& registry, std::string_view stroke_text, std::string_view command) {
    const Key_Stroke_Parse p = parse_key_stroke(stroke_text);
    if (!p.ok) return;
    for (Shortcut_Item& item : registry.registered)
        if (item.key_stroke == p.stroke) {
            item.command = command;
            return;
        }
    registry.registered.push_back({p.stroke, std::string(command)});
}

const std::string* find_shortcut(const Shortcut_Registry& registry, Key_Stroke stroke) {
    for (const Shortcut_Item& item : registry.registered)
        if (item.key_stroke == stroke) return &item.command;
    return nullptr;
}

const std::vector<Default_Shortcut>& default_shortcuts() {
    static const std::vector<Default_Shortcut> table = load_default_table();
    return table;
}

void register_default_shortcuts(Shortcut_Registry& registry) {
    for (const Default_Shortcut& row : default_shortcuts()) {
        const Key_Stroke_Parse p = parse_key_stroke(row.stroke);
        if (p.ok && find_shortcut(registry, p.stroke)) continue;
        add_shortcut(registry, row.stroke, row.command);
    }
}

const std::vector<std::string>& listed_commands() {
    static const std::vector<std::string> commands = [] {
        std::vector<std::string> out;
        for (const Default_Shortcut& row : default_shortcuts())
            if (std::find(out.begin(), out.end(), row.command) == out.end()) out.push_back(row.command);
        for (const char* command : {"force-quit", "toggle-software-cursor", "toggle-input-feedback",
                                    "toggle-application-fullscreen", "toggle-tavik-sharex-mode"})
            if (std::find(out.begin(), out.end(), command) == out.end()) out.emplace_back(command);
        return out;
    }();
    return commands;
}

const std::vector<std::string>& held_commands() {
    static const std::vector<std::string> commands = {"camera_move_forward", "camera_move_backward",
                                                      "camera_move_left",    "camera_move_right",
                                                      "camera_move_up",      "camera_move_down"};
    return commands;
}

}  // namespace cindrova2
