#include "kui/sdl/mouse_handling_windows.h"

#include <utility>

namespace kui_sdl {

namespace {

const std::pair<uint32_t, kui::Mouse_Button> message_rows[] = {
#include "kui/sdl/mouse_message_map.inc"
};

Mouse_Message_Map& map() {
    static Mouse_Message_Map m;
    return m;
}

}  // namespace

const Mouse_Message_Map& mouse_message_map() { return map(); }

void init_mouse_message_map() {
    Mouse_Message_Map& m = map();
    if (!m.empty()) return;
    for (const auto& [message, button] : message_rows) m.emplace(message, button);
}

std::optional<kui::Mouse_Button> translate_mouse_message(uint32_t message) {
    auto found = map().find(message);
    if (found == map().end()) return std::nullopt;
    return found->second;
}

}  // namespace kui_sdl
