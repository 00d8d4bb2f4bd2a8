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

// ---- Text boxes -------------------------------------------------------------
#include <string>
#include <string_view>
#include <vector>

#include "kui/kui.h"

namespace kio {
struct File_Filter;
}

namespace kui {

// The text box's own option bits (beside the shared ones of Widget_Flag).
namespace Widget_Flag {
constexpr Widget_Flags Multiline = 0x100000;
constexpr Widget_Flags Enter_Submits = 0x200000;
constexpr Widget_Flags Commit_On_Change = 0x800000;
constexpr Widget_Flags Search_Icon = 0x1000000;
constexpr Widget_Flags Clear_Button = 0x2000000;
constexpr Widget_Flags Password = 0x4000000;
constexpr Widget_Flags Number_Stepping = 0x8000000;
}  // namespace Widget_Flag

// Result bits of text boxes beside the interaction bits: Enter ended the edit
// (or a file was dropped or chosen), and the text changed in this frame.
namespace Interaction_Bit {
constexpr Interaction Submitted = 0x1;
}  // namespace Interaction_Bit

struct Textbox_Template {
    std::string_view label;
    std::string_view text;    // inserted; empty inserts the label
    std::string_view detail;  // dimmed example at the right
};

// The masked form of a password: a star for every byte that starts a
// character and a zero byte for every continuation byte.
std::string password_mask(std::string_view text);

// The one text box behind all others: shows the caller's string, edits it
// while active and writes it back when the edit ends (or on every change
// with Commit_On_Change).
Interaction textbox_raw(Context* ctx, Id id, Rect rect, std::string* s, std::string_view placeholder,
                        Widget_Flags flags);
// Next layout rectangle, id from the string's address.
Interaction textbox(Context* ctx, std::string* s, std::string_view placeholder, Widget_Flags flags);
// The directory (up to and including the last '/') and the file name the
// browse dialog opens with for a path.
std::pair<std::string_view, std::string_view> split_dialog_path(std::string_view path, std::string_view start_dir);
Interaction path_textbox(Context* ctx, std::string* path, std::string_view title,
                         const std::vector<kio::File_Filter>& filters, std::string_view start_dir);
void textbox_with_templates(Context* ctx, std::string* s, std::string_view placeholder,
                            const std::vector<Textbox_Template>& templates);
void window_title_search_box(Context* ctx, std::string* s);

}  // namespace kui
