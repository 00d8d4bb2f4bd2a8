#pragma once
// Windows mouse-button window messages to the toolkit's mouse buttons.
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "kui/io.h"

namespace kui_sdl {

using Mouse_Message_Map = std::unordered_map<uint32_t, kui::Mouse_Button>;

const Mouse_Message_Map& mouse_message_map();
void init_mouse_message_map();
// The button a button-down or button-up message names; none for other messages.
std::optional<kui::Mouse_Button> translate_mouse_message(uint32_t message);

}  // namespace kui_sdl
