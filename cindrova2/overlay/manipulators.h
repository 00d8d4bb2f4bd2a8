#pragma once
// The viewport's manipulator state: which manipulator mode is current and how
// many manipulators are shown this frame. The toolbar's toggles read it.
#include <cstdint>
#include <string_view>

#include "kui/kui.h"

namespace overlay {

// Hidden: no manipulator is shown until the mode before it is restored.
enum class Manipulator_Mode : int32_t { Move = 0, Rotate = 1, Scale = 2, Hidden = 3 };

struct Manipulator_State {
    Manipulator_Mode mode = Manipulator_Mode::Move;
    int32_t shown_count = 0;
};

// The application's one manipulator state.
Manipulator_State& manipulator_state();

}  // namespace overlay

namespace kui {

// A toolbar icon button performing the command, highlighted while the
// viewport's manipulator mode is mode and a manipulator is shown.
Interaction command_toggle_button(Context* ctx, std::string_view icon, std::string_view command, int32_t mode);

}  // namespace kui
