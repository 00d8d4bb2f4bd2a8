#pragma once
// Names and small helpers the main window's files share.
#include <string>
#include <string_view>
#include <vector>

#include "kui/kui.h"
#include "kui/style.h"

namespace cindrova2::ui_names {

using kui::Color_Id;
using kui::Font_Id;
using kui::Size_Id;
using kui::Unit;
namespace WF = kui::Widget_Flag;

inline bool pressed(kui::Interaction bits) { return bits & kui::Interaction_Bit::Pressed; }

// Starts a program with an argument vector (no shell), looked up on PATH and
// not waited for; through the application's spawn procedure when it has one.
bool start_detached_program(const std::vector<std::string>& argv);

// A copy in the frame's temporary storage (valid until the frame ends).
std::string_view temp_copy(std::string_view s);

// A button column of `units` units, or wider where the button's label needs
// it to show whole at that height (pixels).
kui::Unit button_column(kui::Context* ctx, int32_t units, std::string_view label, std::string_view icon,
                        int32_t height);

}  // namespace cindrova2::ui_names
