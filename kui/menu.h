#pragma once
// One-of-many choosers and menus: the dropdown with its button, item list
// and rows, the enumeration dropdown, the "Multi" placeholder, the stepper
// dropdown, the compact popup button and the submenu row. Menus themselves
// are popups (kui/windows.h) holding rows (kui/widgets.h: button_with_detail,
// command_menu_item) and separators (kui/labels.h: menu_separator).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/reflect.h"
#include "kui/kui.h"
#include "kui/labels.h"
#include "kui/search.h"
#include "kui/widgets.h"
#include "kui/windows.h"

namespace kui {

// Dropdown results: 1 a row was chosen with the mouse this frame, 2 that
// choice changed the index.
using Dropdown_Result = uint32_t;
namespace Dropdown_Bit {
constexpr Dropdown_Result Chosen = 0x1;
constexpr Dropdown_Result Changed = 0x2;
}  // namespace Dropdown_Bit

// The search box of an open list, kept per popup.
struct Dropdown_Search_State {
    std::string text;
    bool hidden = false;
};

// A button showing the text (and an arrow); bit 0 is added when it was
// pressed with the left button alone this frame.
Interaction dropdown_button(Context* ctx, std::string_view text, std::string_view icon, bool arrow,
                            Widget_Flags flags);
Dropdown_Result dropdown(Context* ctx, std::string_view label, int* index, std::span<const std::string_view> items,
                         const Unit& min_width, Widget_Flags flags);
// The same with the button showing the given text.
Dropdown_Result dropdown_with_text(Context* ctx, std::string_view label, int* index,
                                   std::span<const std::string_view> items, std::string_view shown,
                                   const Unit& min_width, Widget_Flags flags);
// The list of an open popup; 0 while it is closed.
Dropdown_Result dropdown_menu_items(Context* ctx, std::string_view popup, int* index,
                                    std::span<const std::string_view> items, const Unit& min_width);
Dropdown_Result dropdown_menu_item(Context* ctx, std::string_view label, int item_index, int* index,
                                   std::span<const Match_Range> ranges);
void dropdown_multi_placeholder(Context* ctx, std::string_view popup);
// The enumeration's value names as titles. A value that is none of the
// enumeration's values (a damaged or newer file) shows "Unknown" and is kept
// until a row is chosen.
Dropdown_Result dropdown_enum_raw(Context* ctx, std::string_view label, void* value, base::Type_Id type,
                                  const Unit& min_width, Widget_Flags flags);
template <class E>
Dropdown_Result dropdown_enum(Context* ctx, std::string_view label, E* value, const Unit& min_width,
                              Widget_Flags flags) {
    return dropdown_enum_raw(ctx, label, value, base::type_of<E>(), min_width, flags);
}
// Arrows step through the presets; index -1 shows "Custom".
Dropdown_Result preset_stepper_dropdown(Context* ctx, std::string_view label, int* index,
                                        std::span<const std::string_view> items);
void labeled_dropdown_popup(Context* ctx, std::string_view label, std::string_view popup, std::string_view icon);

// A menu row that opens a submenu beside it while hovered. True when the
// submenu window is begun: the caller fills it and ends it with end_popup.
bool begin_submenu(Context* ctx, std::string_view label, std::string_view icon);

}  // namespace kui
