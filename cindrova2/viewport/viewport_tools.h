#pragma once
// What the viewport lays over its image: the manipulator switcher on the
// left, the render settings on the right, and the manipulator commands.
#include <cstdint>

#include "kui/kui.h"

namespace cindrova2 {

// The manipulator mode shown again when the manipulators are unhidden.
int64_t& saved_manipulator_mode();

// The small windows over the view (drawn in the view's rectangle) and then
// the manipulator commands of this frame.
void viewport_tool_windows(kui::Context* ctx, const kui::Rect& view);

// The first of "switch-to-manipulator-move", "-rotate", "-scale" and
// "toggle-viewport-manipulators" performed this frame, for the active node.
void viewport_manipulator_commands(kui::Context* ctx);

}  // namespace cindrova2
