#pragma once
// The text box's editing actions and the set of those that only a multi-line
// text box performs.
#include <cstdint>
#include <unordered_map>

namespace kui {

enum class Text_Edit_Action : int64_t {
    Undo = 0, Redo = 1, Cut = 2, Copy = 3, Paste = 4, Select_All = 5,
    Delete_Back = 6, Delete_Forward = 7, Delete_Word_Back = 8, Delete_Word_Forward = 9,
    New_Line = 10, Left = 11, Right = 12, Up = 13, Down = 14, Word_Left = 15, Word_Right = 16,
    Text_Start = 17, Text_End = 18, Line_Start = 19, Line_End = 20,
    Select_Left = 21, Select_Right = 22, Select_Up = 23, Select_Down = 24,
    Select_Word_Left = 25, Select_Word_Right = 26, Select_Text_Start = 27, Select_Text_End = 28,
    Select_Line_Start = 29, Select_Line_End = 30,
};

// Every value is true; filled by init_multiline_only_actions.
using Action_Set = std::unordered_map<Text_Edit_Action, bool>;
const Action_Set& multiline_only_actions();
void init_multiline_only_actions();

// Whether a text box performs the action: a single-line box skips the
// multi-line ones.
bool textbox_performs(Text_Edit_Action action, bool multiline);

}  // namespace kui
