#pragma once
// The toolbar's manipulator toggles: each highlights while the viewport's
// manipulator mode (the overlay context's manip_mode) is its mode and some
// manipulator is shown this frame.
#include <cstdint>
#include <string_view>

#include "kui/kui.h"

namespace kui {

// A toolbar icon button performing the command, highlighted while the
// viewport's manipulator mode is mode and a manipulator is shown.
Interaction command_toggle_button(Context* ctx, std::string_view icon, std::string_view command, int32_t mode);

}  // namespace kui
