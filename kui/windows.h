#pragma once
// Windows, popups and tooltips; panels, scrolling and the full-window panel.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "kui/kui.h"

namespace kui {

// Windows: placed, clamped, raised, moved by their title and resized by
// their handles; begin returns false (pushing nothing) when the window is
// closed or absent.
Window* get_window_by_id(Context* ctx, Id id, Widget_Flags flags);
bool begin_window(Context* ctx, std::string_view label, const Rect& rect, Widget_Flags flags);
void end_window(Context* ctx);
void toggle_popup(Context* ctx, std::string_view label);
// Opens the window of the id at the mouse on top of the others, as a click
// on a closed popup's button does.
void open_popup_at_mouse(Context* ctx, Id id);
// Begins a popup window's window with the rows of a menu: the menu window
// flags, no spacing between rows (popped by end_popup) and full-width rows
// of the menu item height. False, pushing nothing, when it is closed.
bool begin_popup_window(Context* ctx, std::string_view label);
// Sets a menu's rows as wide as the style's Width or, where the font needs
// more, as the widest of its item labels (drawn in the bold font).
void fit_menu_column(Context* ctx, std::span<const std::string_view> labels);
// A menu's rows are as wide as asked or, where an entry's label, icon and
// detail need more in this font and scale, as wide as its widest entry
// (measured as the entries are drawn; the rows follow from the next frame).
// Notes the pixels an entry of the current window needs.
void note_menu_entry_width(Context* ctx, int32_t width);
// The width in pixels of the current menu's rows asked as `width`.
int32_t menu_row_width(const Context* ctx, const Unit& width);
bool begin_popup(Context* ctx, std::string_view label, const Unit& min_width);
void end_popup(Context* ctx);
bool begin_tooltip(Context* ctx, const Rect& rect, bool force, bool beside);
void end_tooltip(Context* ctx, bool open);
void tooltip(Context* ctx, std::string_view text, std::string_view icon, bool force, bool beside);
// The anchored position of a window of the given size in the application window.
std::array<int32_t, 2> anchored_position(Anchor anchor, std::array<int32_t, 2> app_size,
                                         std::array<int32_t, 2> size, std::array<int32_t, 2> current);

// Panels.
Panel* get_panel_by_id(Context* ctx, Id id);
void begin_panel(Context* ctx, std::string_view label, Widget_Flags flags);
void begin_panel_raw(Context* ctx, Panel* panel, Id id, const Rect& rect, Widget_Flags flags);
void end_panel(Context* ctx, Widget_Flags flags);
struct Scrollbar_Layout {
    Rect track, thumb, first_button, second_button, divider;
};
Scrollbar_Layout get_scrollbar_layout(const Context* ctx, const Panel* panel, int32_t range, const Rect& body,
                                      std::array<int32_t, 2> content, bool vertical, Widget_Flags flags);
void scrollbar(Context* ctx, Panel* panel, const Rect& body, std::array<int32_t, 2> content, bool horizontal,
               bool vertical, Widget_Flags flags);
// One frame of the scroll smoothing toward the target, within [0, range].
int32_t smooth_scroll(int32_t scroll, int32_t target, int32_t range);
// The key of the panel shown full-window, 0 for none.
extern uint64_t fullscreen_panel;
void toggle_fullscreen_under_mouse(Context* ctx, uint64_t key);

}  // namespace kui
