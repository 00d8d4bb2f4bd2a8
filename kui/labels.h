#pragma once
// Text in rectangles, labels, wrapped text and icons by name.
#include <span>
#include <string_view>
#include <vector>

#include "kui/draw.h"
#include "kui/kui.h"

namespace kui {

enum class Icon_State : uint8_t { Normal = 0, Hover = 1, Active = 2, Locked = 3 };

// One line of text in the rectangle: vertically centred on the line box,
// aligned by the flags, shortened with "..." unless No_Truncate; returns the
// drawn width.
int32_t draw_text_in_rect(Context* ctx, const Rect& rect, std::string_view text, kui_renderer::Color color,
                          Font_Id font, Widget_Flags flags);
// The shown part of the label (before its last "##") with an optional icon.
void label(Context* ctx, std::string_view text, std::string_view icon = {});
// A label followed by a dashed line to the end of its rectangle.
void label_with_divider(Context* ctx, std::string_view text, std::span<const Byte_Range> highlights);
// A value formatted with a printf format ("%.2f") followed by a dimmed suffix.
void value_label(Context* ctx, double value, std::string_view suffix, const char* format);
void menu_separator(Context* ctx);
// Three pulsing dots, then the text; the lit dot at a time, 0 to 2.
int busy_indicator_phase(double time);
void busy_indicator(Context* ctx, std::string_view text);
// Word wrap: lines keep their trailing white space; a word wider than the
// width stays whole on a line of its own.
std::vector<std::string_view> format_to_lines(std::string_view text, kui_renderer::Font* font, int32_t width);
int32_t text_width(std::string_view text, kui_renderer::Font* font);
void text_wrapped(Context* ctx, std::string_view text, Font_Id font);
// A full-width band behind the next layout cell (the cell is queued again).
void divider(Context* ctx, Color_Id color);

// Icons by name (kui/icons.cpp): centred in the rectangle at the icon's
// size; a name without an entry draws the pink placeholder.
void draw_icon_state(Context* ctx, const Rect& rect, std::string_view name, Icon_State state);
void draw_icon_named(Context* ctx, const Rect& rect, std::string_view name, kui_renderer::Color color);
void draw_icon(Context* ctx, Id id, const Rect& rect, std::string_view name, Widget_Flags flags);

}  // namespace kui
