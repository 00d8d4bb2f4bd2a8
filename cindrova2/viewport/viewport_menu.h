#pragma once
// The viewport's menu bar beside the section's tabs: the Cameras menu (which
// camera the view looks through) and the View menu (what the view shows).
#include <array>
#include <cstdint>
#include <string>

#include "cindrova2/app/render_quality.h"
#include "kui/kui.h"

namespace graph {
struct Node;
}
namespace nodes {
struct Projection_Controls;
}

namespace cindrova2 {

struct Project;

// Draws the menu bar in the next rectangle of the current layout.
void ui_viewport_menu_bar(kui::Context* ctx);

// The Cameras menu's name of a camera node: its label, else "Camera %d" with
// its 1-based number among the graph's enabled cameras (0 when not among them).
std::string camera_menu_label(Project* project, graph::Node* camera);

// The render quality preset (Low 0, Medium 1, High 2) whose every field the
// settings equal; -1 when none does.
int render_quality_preset_index(const Render_Quality_Settings& settings);

// The projection quality preset dropdown of the Simulation node's row: shows
// the first preset the controls equal ("Custom" for none) and answers the
// index picked this frame (0 when nothing was picked). *flags receives the
// dropdown's result bits; the caller applies the preset when bit 2 (a
// different preset) is set.
int projection_quality_preset_dropdown(kui::Context* ctx, const nodes::Projection_Controls& current,
                                       const std::array<nodes::Projection_Controls, 4>& presets, uint16_t* flags);

// Makes the view look through the camera (the project's default camera when
// null) and stops a running camera swing.
void view_through_camera(Project* project, graph::Node* camera);

// The width a checkbox of the tabs' menu bars needs for its box and its whole
// label at the style's scale, as a layout cell.
kui::Unit checkbox_cell(kui::Context* ctx, std::string_view label);

}  // namespace cindrova2
