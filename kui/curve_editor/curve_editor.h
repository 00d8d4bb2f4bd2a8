#pragma once
// The curve editor: a widget that edits a curve of keys (positions and
// values in [0, 1]) with tangent handles, selection, dragging, zoom and pan,
// presets, a pop-out window, curve files and the curve generator; and the
// pieces the timeline shares with it (the key icon, the tangent handles and
// the interpolation and handle menu).
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "curve/curve.h"
#include "kui/kui.h"
#include "kui/selection/selection.h"

namespace kui_curve_editor {

// The key's icon in the next layout rectangle, with the key's pointer as id.
kui::Interaction key_widget(kui::Context* ctx, curve::Key* key);

// A tangent handle of the key whose square is `square`: side 0 the left
// (incoming) tangent, 1 the right one. Scale: pixels per position unit and
// per value unit. Dragging it edits the tangent (and, for Aligned handles,
// mirrors the other one). With clip_handles a key outside the clip gets none.
void tangent_handle(kui::Context* ctx, curve::Key* key, int side, const kui::Rect& square,
                    std::array<double, 2> scale, bool clip_handles);

// The interpolation and handle menu inside an open popup: targets are the
// selected keys, or `key` when none are.
void interpolation_menu(kui::Context* ctx, curve::Key* key, std::span<curve::Key* const> selected,
                        double handle_length);
// What its items do, for the targets.
void set_interpolation_mode(std::span<curve::Key* const> targets, curve::Tangent_Mode mode);
void set_handle_type(std::span<curve::Key* const> targets, curve::Tangent_Handle_Type type);
void reset_handles(std::span<curve::Key* const> targets, double handle_length);

// The per-id state of one curve editor.
struct Curve_Editor_State {
    kui_selection::Key_Selection selection;
    double scroll_x = 0, scroll_y = 0;   // the view's offset in curve units
    double zoom_x = 1, zoom_y = 1;
    // A left press on a key; the keys move once the pointer has left the
    // drag protection around the press.
    bool pressed = false;
    bool dragging = false;
    bool panning = false;
    // The last press of any button began inside this editor: its keys take
    // the keyboard and its release may open the menu.
    bool pressed_inside = false;
};

// The editor in the next layout rectangle; true when the keys changed. A
// navigable editor pans and zooms with its own clip and background; the view
// rectangle goes to view_out when given.
bool curve_editor(kui::Context* ctx, std::string_view label, curve::Key_Array* keys, kui_renderer::Color color,
                  bool navigable, kui::Rect* view_out, bool clip_handles);
bool curve_editor(kui::Context* ctx, std::string_view label, curve::Key_Array* keys);
// The presets toolbar row above an editor: the presets, the pop-out window,
// load and save of curve files, flips and the generator.
bool curve_presets_toolbar(kui::Context* ctx, std::string_view label, curve::Key_Array* keys);
// The editor in its own window while it is open ("pop-out").
bool curve_editor_window(kui::Context* ctx, std::string_view label, curve::Key_Array* keys, kui_renderer::Color color);

// Flips: positions about 0.5 (the curve reversed) or values about 0.5.
void flip_horizontally(curve::Key_Array& keys);
void flip_vertically(curve::Key_Array& keys);

}  // namespace kui_curve_editor
