#pragma once
// What the primitive writers share with the draw list.
#include <cstdint>

#include "kui/renderer/draw_list.h"

namespace kui_renderer {

// True when words vertex words and a record of record_bytes both fit.
bool has_room(const Draw_List* list, int64_t words, int64_t record_bytes);

// floor(clamp(rounding, 0, 1) x 255).
uint8_t rounding_byte(float rounding);

}  // namespace kui_renderer
