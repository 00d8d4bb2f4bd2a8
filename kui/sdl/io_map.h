#pragma once
// SDL key codes (the layout-dependent sym of a key event, not the scan code)
// to the toolkit's keys.
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "kui/io.h"

namespace kui_sdl {

using Key_Map = std::unordered_map<uint32_t, kui::Key>;

// Filled by init_key_map; empty before, and every key event is dropped then.
const Key_Map& key_map();
void init_key_map();
// The key of an SDL key code; none for a code the map does not hold.
std::optional<kui::Key> translate_key(uint32_t sdl_code);

}  // namespace kui_sdl
