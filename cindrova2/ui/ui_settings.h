#pragma once
// The settings windows: "Preferences" (the preference store while the
// application runs: General, Viewport Quality, Shortcuts, Camera, User
// Variables) and "Project Settings" (the current project's tags, renderer
// settings, notes, thumbnail and projection recipe), with the row procedures
// both are made of. Both edit their values in place; the preferences reach
// config.ini at shutdown, the project settings the project file when it is
// saved.
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/app/render_quality.h"
#include "cindrova2/config.h"
#include "kui/draw.h"
#include "kui/io.h"
#include "kui/number_field.h"
#include "kui/tabs.h"

namespace kui {
struct Context;
}
namespace graph {
struct Midi_Device;
}

namespace cindrova2 {

struct Project;
struct Thumbnail;

// ---- rows and search (ui_settings_rows.cpp) --------------------------------

// The label cell of a row: hidden (false, nothing drawn) when the label does
// not match every word of the search; else the label with its matches
// highlighted and a dashed line, and the tooltip while the mouse is over it.
bool settings_row_label(kui::Context* ctx, std::string_view label, std::string_view search, std::string_view tooltip);
// Whole rows: the label (filtered by the window's row search copy) and a
// checkbox "Enabled" or a slider ("%f", no unit).
void preferences_checkbox_row(kui::Context* ctx, std::string_view label, bool* value);
void project_settings_checkbox_row(kui::Context* ctx, std::string_view label, bool* value);
void preferences_slider_row(kui::Context* ctx, std::string_view label, double* value, double min, double max);
void project_settings_slider_row(kui::Context* ctx, std::string_view label, double* value, double min, double max);

// The formatter and parser of every integer field of the settings windows.
// The format holds "%v" where the number goes ("%v rows").
std::string format_text_field_value(__int128 value, std::string_view format);
// An optional sign, then decimal digits or "0b", "0o", "0d", "0z", "0x" and
// digits of that base; "_" between digits. Fails unless the whole text is read.
kui::Int_Parse_Result parse_text_field_value(std::string_view text);
// An integer field in the next cell: the value clamped to [min, max], shown
// as the number, a space and the unit. Returns the field's interaction bits.
kui::Interaction settings_int_field(kui::Context* ctx, std::string_view label, int64_t* value, int64_t min, int64_t max,
                                    std::string_view unit);

// The frame both settings windows share, in the window begun: the section
// list left of a splitter (160 pixels at first; *split keeps the fraction),
// the title's search box while the section is at most `last_searchable`, the
// search emptied when the section differs from the last one, and the content
// cell left queued. Returns the section chosen.
int64_t settings_window_sections(kui::Context* ctx, std::span<const kui::Segmented_Choice_Item> sections, double* split,
                                 std::string* search, int64_t last_searchable, int64_t last_section);

// ---- the preferences window (ui_preferences.cpp) ---------------------------

void ui_preferences(kui::Context* ctx);

// The window's state for the whole run (app().window.preferences_window).
struct Preferences_Window {
    std::string search;
    // The copy of the search the checkbox and slider rows read this frame.
    std::string row_search;
    int64_t last_section = 0;
    double split = -1;  // the section list's share of the width (-1: not yet placed)
    bool restart_notice = false;
    // The command the add-shortcut window binds the next key stroke to.
    std::string command_being_mapped;
    // What the last binding took from other commands, shown in the editor's
    // footer until the next binding (empty: it took nothing).
    std::string shortcut_notice;
};

// The UI scale change: sizes and font sizes derived anew from the unscaled
// style at the scale (sizes at least 1).
void set_ui_scale(kui::Context* ctx, double scale);
// The FPS limit as the field leaves it: above 0 and below 20 becomes 20.
double limit_frame_rate(double fps);

// The camera preferences the Camera section's reset restores.
void reset_camera_preferences();

// The "MIDI port" dropdown over the devices found: bound to the port (reset to
// 0 when it is past the list); with no device one entry says so and nothing
// is stored.
void midi_port_row(kui::Context* ctx, int64_t* port, std::span<const graph::Midi_Device> devices);

// ---- the shortcut editor (ui_shortcut_editor.cpp) --------------------------

// One row of the editor: a command of the default table (each once, in the
// order of its first entry) whose identifier matches the search, with the
// highlighted ranges and the labels of its bound strokes, five spaces apart.
struct Shortcut_Row {
    std::string command;
    std::vector<kui::Byte_Range> highlights;
    std::string bindings;
};
std::vector<Shortcut_Row> shortcut_rows(const kui::Shortcuts& registry, std::string_view search);
// The commands other than `command` that the stroke is bound to now (the
// binding that a rebind takes away from them).
std::vector<std::string> shortcut_conflicts(const kui::Shortcuts& registry, std::string_view stroke_text,
                                            std::string_view command);
// The footer's notice for a stroke bound anew while the conflicting commands
// held it; empty without conflicts.
std::string shortcut_conflict_notice(std::string_view stroke_label, std::span<const std::string> conflicts);
// Removes every binding of the command, keeping the order of the others.
void remove_command_shortcuts(kui::Shortcuts& registry, std::string_view command);
// The command's default strokes back (taking them from other commands).
void reset_command_shortcuts(kui::Shortcuts& registry, std::string_view command);
// Dialog callback: button 0 empties the registry and registers the defaults.
void reset_shortcuts_to_defaults(void* user_data, int64_t button, kui::Context* ctx);
// The Shortcuts section in the window's content panel.
void ui_shortcut_editor(kui::Context* ctx, std::string_view search);

// ---- the project settings window (ui_project_settings.cpp) -----------------

void ui_project_settings(kui::Context* ctx);

// The window's state for the whole run (app().window.project_settings_window).
struct Project_Settings_Window {
    std::string search;
    std::string row_search;
    int64_t last_section = 0;
    double split = -1;
    std::string new_tag;
    // The projection recipe's steps as text, parsed again when the recipe
    // changes (a rejected recipe prints its reason once, not every frame).
    std::string parsed_recipe;
    bool recipe_parsed = false;
    std::vector<std::string> recipe_lines;
    // The General rows' labels: the pixels the widest lacks in its cell
    // (negative: spare), and the width the window last had from us (a width
    // the user dragged to is left alone).
    int32_t label_shortfall = 0;
    int32_t sized_width = 0;
};

// The open dialog for project files, starting at the current project's file
// (else the last project directory); hands on the chosen path.
void browse_project_file(std::function<void(const std::string&)> chosen);
// Marks as favourites the current project's parameters that differ from the
// project file's; a file that does not load is reported ("Project Error").
void favorite_changes_from_project_file(std::string_view path);
// Dialog callback: button 0 puts the default settings over the project's.
void reset_project_settings_to_defaults(void* user_data, int64_t button, kui::Context* ctx);
// One line per parameter of the project that differs from the built-in
// default project: node kind, tab and parameter label, ", " apart.
std::string changed_parameters_csv(Project* project);

// ---- the project thumbnail (ui_project_settings.cpp) -----------------------

// The preview size of a thumbnail sheet of the pixel size: 128 on the long
// side, the frame's aspect on the other (128 x 128 without one).
std::array<int32_t, 2> thumbnail_preview_size(const Thumbnail* thumbnail, std::array<int32_t, 2> pixels);
// Dialog callback: button 0 disposes the project's thumbnail.
void clear_project_thumbnail(void* user_data, int64_t button, kui::Context* ctx);
void ui_project_settings_thumbnail(kui::Context* ctx);

}  // namespace cindrova2
