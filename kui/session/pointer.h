#pragma once
// The pointer's position on the desktop, in screen coordinates (the X
// display's root window), for tools that sample the screen under it.
#include <array>
#include <cstdint>

namespace kui_session {

// False when there is no desktop to ask.
bool pointer_position(std::array<int64_t, 2>* position);

}  // namespace kui_session
