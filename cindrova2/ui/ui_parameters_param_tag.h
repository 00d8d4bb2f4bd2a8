#pragma once
// The tag rows of the node kinds' parameter lists: the table that maps each
// node kind's "#" entries to the procedure that draws them, the generic tags
// every kind may list, and the small row helpers the tag widgets share.
#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "curve/curve.h"
#include "kui/graph/parameters/parameters.h"
#include "kui/kui.h"

namespace nodes {
struct Node_Simulation;
}
namespace cindrova_simulator {
enum class Upscaler_Setting : uint8_t;
}

namespace cindrova2 {

namespace kgp = kui_graph_parameters;

// Draws one node-kind tag for the node.
using Tag_Row_Procedure = void (*)(kui::Context* ctx, kgp::Parameters_Context* params, graph::Node* node);

struct Tag_Row {
    std::string_view kind;  // the data record's name ("Node_Simulation")
    std::string_view tag;   // the whole entry, matched exactly
    Tag_Row_Procedure row;
    std::string_view label;  // the label row drawn before the widget; empty for none
};
std::span<const Tag_Row> node_kind_tag_rows();
// The row of the node's kind for the tag, or null.
const Tag_Row* find_tag_row(const graph::Node* node, std::string_view tag);
// Whether the tag is one of the generic tags that any kind may list.
bool is_generic_tag(std::string_view tag);

// ---- Row helpers ---------------------------------------------------------------

// The four columns 14, 184, 4 and 418 with the label in the second; the next
// rectangle taken is the value column.
void tag_label_row(kui::Context* ctx, std::string_view label);
// The same columns with nothing in the label column.
void tag_value_row(kui::Context* ctx);
// A cell of that many units on the current row, or as wide as the row has
// left where that is less (at least four times the Height).
kui::Unit tag_cell_width(kui::Context* ctx, int32_t units);
// The text after the prefix in the value column, when the tag begins with it.
bool tag_prefixed_text(kui::Context* ctx, std::string_view prefix, std::string_view tag, kui::Color_Id color);
// A dimmed line centred in the next rectangle.
void tag_dimmed_text(kui::Context* ctx, std::string_view text);
// A curve edited inline under its label (the editor `height` units high, its
// axes in percent), the button that pops it out into a window of its own,
// and the presets toolbar under it.
void curve_row(kui::Context* ctx, std::string_view label, std::string_view editor_id, int32_t height,
               kui_renderer::Color color, curve::Key_Array* keys);
// A button with a pulse over it that asks for attention.
kui::Interaction attention_button(kui::Context* ctx, std::string_view label, std::string_view icon);
// The pulse factor of attention buttons at a toolkit time: 0.1 to 0.6.
double attention_pulse(double time);
// Seconds as simulation steps at the node's rate (60 per second without one),
// rounded half away from zero.
double seconds_to_steps(const nodes::Node_Simulation* simulation, double seconds);
// The index of a "#:SUBGRAPH_PARAM_TAG_REF:" entry.
struct Subgraph_Tag_Ref {
    uint16_t index = 0;
    bool ok = false;
};
Subgraph_Tag_Ref parse_subgraph_param_tag_ref(std::string_view tag);

// ---- Simulation resolution -----------------------------------------------------

// "128 x 64 x 32 = 262144 (0.26 million) voxels" for the requested counts.
std::string voxel_count_text(const std::array<double, 3>& dims, cindrova_simulator::Upscaler_Setting upscaling);
void voxel_count_label(kui::Context* ctx, std::string_view label, const std::array<double, 3>& dims,
                       cindrova_simulator::Upscaler_Setting upscaling);
// FNV-1 over the bytes of the current values of the parameters the keys name.
uint64_t requested_resolution_hash(graph::Node* node, std::span<const std::string_view> keys);

// "%d Frame%s total" of a loop region in steps.
std::string loop_frame_count_text(double start, double end);

}  // namespace cindrova2
