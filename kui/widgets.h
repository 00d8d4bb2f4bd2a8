#pragma once
// Buttons, toggles, checkboxes and small widgets. Results are the
// interaction bits plus 0x1 (pressed) and 0x2 (the caller's value changed).
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kui/atlas/atlas_cn2.h"
#include "kui/draw.h"
#include "kui/kui.h"
#include "kui/labels.h"

namespace kui {

int32_t draw_text_aligned(Context* ctx, Id id, const Rect& rect, std::string_view text, std::string_view icon,
                          kui_renderer::Color color, Font_Id font, Widget_Flags flags);
Interaction button(Context* ctx, std::string_view label, std::string_view icon, Widget_Flags flags);
Interaction accent_button(Context* ctx, std::string_view label, std::string_view icon, Widget_Flags flags);
Interaction toggle_button(Context* ctx, std::string_view label, bool* value, std::string_view icon_off,
                          std::string_view icon_on, Widget_Flags flags);
Interaction checkbox(Context* ctx, std::string_view label, bool* value, std::string_view icon,
                     std::span<const Byte_Range> highlights, Widget_Flags flags);
Interaction button_with_detail(Context* ctx, std::string_view label, std::string_view detail, std::string_view icon,
                               Widget_Flags flags);
// The width in pixels a button of that label needs at that height to show
// its label whole, centred or not: the icon takes a square of the height,
// and the padding is kept on both sides.
int32_t button_width_for(const Context* ctx, std::string_view label, std::string_view icon, int32_t height);
// The width in pixels a menu entry of that height needs to show its label
// (bold, after the icon's square when it has one) and detail whole.
int32_t menu_entry_width(const Context* ctx, std::string_view label, std::string_view detail, bool icon,
                         int32_t height);

// One step of the scaling-factor stepper (the value unchanged at or below 0.001).
double scaling_factor_step_down(double v);
double scaling_factor_step_up(double v);
Interaction scaling_factor_stepper(Context* ctx, std::string_view label, double* value, double min, double max);

// Command widgets: a tooltip with the command's label and key cap, a menu
// row that performs the command, a tab-row button with a tooltip.
void shortcut_key_label(Context* ctx, std::string_view command, std::string_view label);
Interaction command_menu_item(Context* ctx, std::string_view command, std::string_view label, std::string_view icon,
                              Widget_Flags flags);
Interaction tab_button_with_tooltip(Context* ctx, std::string_view label, std::string_view icon,
                                    std::string_view tooltip_text, Widget_Flags flags);


// The header row of a parameter panel: an icon, the title, a dimmer detail
// and, with a tooltip text, an attention button whose tooltip explains it.
void attention_icon(Context* ctx, std::string_view title, std::string_view detail, std::string_view icon,
                    std::string_view tooltip_text);

// The rectangle a picture of the aspect covers (centred, overflowing on one
// side): what draw_thumbnail_cropped clips.
Rect thumbnail_cover_rect(const Rect& rect, double aspect);
// An animated thumbnail filling the rectangle (clipped with the flags' corner
// rounding); the id staggers the start of its loop.
void draw_thumbnail_cropped(Context* ctx, const kui_atlas::Picture* thumbnail, const Rect& rect, Id id,
                            Widget_Flags flags);

void line_graph_2d(Context* ctx, std::span<const std::pair<double, double>> points, std::pair<double, double> marker);
// The values as a line graph in the next layout rectangle: value i at x
// 2 i / (n - 1) - 1, drawn with line_graph_2d.
void line_graph_1d(Context* ctx, std::span<const double> values);
void key_value_row(Context* ctx, std::string_view key, std::string_view value);

// A profiler zone's button: its name on the zone's colour; Ctrl+click opens
// the zone's source location ("file:line") in the external editor ("subl"),
// started detached with an argument vector.
struct Editor_Location {
    uint64_t id = 0;         // the zone's node
    uint64_t zone_hash = 0;  // the colour key
    std::string_view name;
    std::string_view file;
    int64_t line = 0;
};
kui_renderer::Color zone_color(uint64_t zone_hash);
std::vector<std::string> editor_command(std::string_view file, int64_t line);
Interaction open_location_in_editor(Context* ctx, const Editor_Location& location);

}  // namespace kui

namespace kui_graph_timeline {
// Frames between labels of the time ruler at e pixels per frame.
int64_t time_ruler_label_interval(double e);
void time_ruler(kui::Context* ctx, double* offset, double* frame_width);
}  // namespace kui_graph_timeline
