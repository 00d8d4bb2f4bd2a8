#pragma once
// The names and small helpers that the parameter panels' files share.
#include <string>
#include <string_view>

#include "kui/graph/parameters/parameters.h"
#include "kui/layout.h"

namespace kui_graph_parameters {

using kui::Color_Id;
using kui::Rect;
using kui::Size_Id;
using kui::Unit;
namespace WF = kui::Widget_Flag;
namespace IB = kui::Interaction_Bit;

inline bool starts_with(std::string_view s, std::string_view prefix) {
    return s.size() >= prefix.size() && s.substr(0, prefix.size()) == prefix;
}

// A component's label ("X", "R", "Min") centred in the next cell.
void component_label(kui::Context* ctx, std::string_view text);
// The value column of a parameter's row: the number of component slots its
// widgets take (two for the widgets that span), and the pixels it takes
// beside them (the image size's preset button).
int32_t value_slots(graph::Node* node, int64_t id);
int32_t value_extra_width(kui::Context* ctx, graph::Node* node, int64_t id);
// The narrowest the value column gets before the label gives way.
int32_t value_min_width(kui::Context* ctx, graph::Node* node, int64_t id);
// The pixels from the current layout position to the row's buttons.
int32_t value_room(kui::Context* ctx);
// The width of the row's reset, favourite and bounds buttons.
constexpr int32_t row_buttons_units = 66;

// The large icon of the node's kind (as the node editor names it); empty
// without a node-kind registry.
std::string node_large_icon(const Parameters_Context* params, graph::Node* node);

// One fill-wide column of rows as high as the style's Height.
inline void reset_rows(kui::Context* ctx) { kui::layout_row(ctx, {Unit(0)}, {Unit(Size_Id::Height)}, true); }

}  // namespace kui_graph_parameters
