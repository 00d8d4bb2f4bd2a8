#pragma once
// The Render tab: what a Render node would export, rendered through its
// Camera and Scene, with the node and capture-type pickers, the zoom, the
// crop handles that change the camera's display resolution and the render
// settings beside it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/records.h"
#include "kui/kui.h"

namespace graph {
struct Context;
struct Node;
}  // namespace graph
namespace nodes {
struct Node_Camera;
struct Node_Render;
}  // namespace nodes

namespace cindrova2 {

struct Project;

// The next or previous capture type, wrapping at both ends.
cindrova_simulator::Capture_Type capture_type_step(cindrova_simulator::Capture_Type type, int step);
// Whether some row of the node takes the capture type as its source.
bool capture_type_mapped(const nodes::Node_Render* render, cindrova_simulator::Capture_Type type);

// The enabled Render nodes in graph order and the one previewed: the
// project's chosen one when it names a Render node, else the last.
std::vector<graph::Node*> capture_preview_render_nodes(Project* project);
graph::Node* capture_preview_render_node(Project* project);
// A node's label, or "Render N" by its place in the list.
std::string capture_preview_render_label(const std::vector<graph::Node*>& renders, graph::Node* node);

// Where the image of a display resolution goes in the area: its size at the
// zoom in percent, or filling the area at that aspect, centred.
kui::Rect capture_preview_image_rect(std::array<double, 2> resolution, double multiplier_percent, bool scale_to_fit,
                                     const kui::Rect& area);

// A crop drag: the pointer's travel along the handle's outward direction,
// in screen pixels (x right, y up).
struct Crop_Drag {
    std::array<double, 2> state{};
};
// The drag of the handle held now (one at a time; the application state keeps it).
struct Crop_State {
    kui::Id handle = 0;
    Crop_Drag drag;
};
// The resolution change of the drag so far, on a frame of that size, with
// the image kept centred; the drag keeps only the travel that leaves both
// sides at least 8 pixels.
std::array<double, 2> crop_resolution_change(Crop_Drag* drag, std::array<double, 2> resolution,
                                             std::array<int32_t, 2> frame);
// Grows the camera's display resolution by the change and widens its field
// of view (or orthographic width) by the same ratio, so that the scene keeps
// its size on screen.
void crop_apply(nodes::Node_Camera* camera, std::array<double, 2> change);

// The empty state of the preview tabs and of the set-up hints: over the panel
// colour, a box of 490 x 130 (scaled) centred in the area with the picture in
// its top row. Returns the box below the picture, for the caller's texts.
kui::Rect empty_view_box(kui::Context* ctx, const kui::Rect& area, std::string_view picture);
// Text wrapped to the rectangle's width from its top, centred or from the
// left; returns the height it took.
int32_t empty_view_text(kui::Context* ctx, const kui::Rect& at, std::string_view text, kui_renderer::Color color,
                        bool centred);
// A line of an empty view: the icon in a 16-unit column, the text wrapped
// beside it; returns the height it took.
int32_t empty_view_item(kui::Context* ctx, const kui::Rect& at, std::string_view icon, std::string_view text);

// Draws the tab in the caller's next rectangle with its menu bar in the header.
void ui_capture_preview(kui::Context* ctx, const kui::Rect& header);

}  // namespace cindrova2
