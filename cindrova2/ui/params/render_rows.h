#pragma once
// The Render node's render-pass table and flipbook sheet editor.
#include <array>
#include <cstdint>

#include "kui/kui.h"

namespace nodes {
struct Node_Render;
}

namespace cindrova2 {

void ui_parameters_export_image_capture_types(kui::Context* ctx, nodes::Node_Render* render);
// The sheet picture's size in scaled pixels for a sheet of the size.
std::array<int32_t, 2> flipbook_picture_size(double width, double height);
void flipbook_grid_editor(kui::Context* ctx, nodes::Node_Render* node);

}  // namespace cindrova2
