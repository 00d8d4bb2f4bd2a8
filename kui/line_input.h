#pragma once
// A small one-line text field for the search boxes of lists and sections and
// for the colour picker's hexadecimal field: typed text is appended at the
// end, Backspace removes the last character, Enter submits, Escape or a
// press elsewhere ends the edit. The field is focused by making its id the
// context's active id.
#include <string>
#include <string_view>

#include "kui/kui.h"

namespace kui {

namespace Line_Input_Option {
constexpr uint32_t Search_Icon = 0x1;   // a magnifier at the left end
constexpr uint32_t Clear_Button = 0x2;  // an "x" at the right end while there is text
}  // namespace Line_Input_Option

// Result bits as those of the text box: 0x1 Enter pressed, 0x2 the text
// changed, 0x40 the field stopped being active.
namespace Line_Input_Bit {
constexpr Interaction Submitted = 0x1;
constexpr Interaction Changed = 0x2;
constexpr Interaction Deactivated = 0x40;
}  // namespace Line_Input_Bit

// Edits text in place (the text always reflects what was typed) in the next
// layout rectangle.
Interaction line_input(Context* ctx, Id id, std::string* text, std::string_view hint, uint32_t options,
                       Widget_Flags flags);

}  // namespace kui
