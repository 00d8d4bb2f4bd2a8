#pragma once
// The Render node's render-pass table and flipbook sheet editor.
#include <array>
#include <cstdint>
#include <vector>

#include "cindrova2/simulator/records.h"
#include "kui/kui.h"

namespace nodes {
struct Node_Render;
struct Node_Render_Channel;
}

namespace cindrova2 {

// The capture types whose source has an HDR toggle, and those whose source
// takes a background colour under straight alpha.
bool capture_type_has_hdr(cindrova_simulator::Capture_Type type);
bool capture_type_has_background(cindrova_simulator::Capture_Type type);
// One curve between two channels' lines, in the table's coordinates of the
// frame it was collected in.
struct Capture_Link {
    std::array<int32_t, 2> from{}, to{};
    kui_renderer::Color color{};
};

// The render-pass table's state across frames (kept under the node's id):
// the channel being dragged and from which side, and the curves of the last
// frame, drawn under this frame's rows.
struct Export_Image_State {
    nodes::Node_Render_Channel* drag_channel = nullptr;
    bool drag_from_source = false;
    std::vector<Capture_Link> links;
    std::array<int32_t, 2> origin{};
};

void ui_parameters_export_image_capture_types(kui::Context* ctx, nodes::Node_Render* render);
// The sheet picture's size in scaled pixels for a sheet of the size.
std::array<int32_t, 2> flipbook_picture_size(double width, double height);
void flipbook_grid_editor(kui::Context* ctx, nodes::Node_Render* node);

}  // namespace cindrova2
