#pragma once
// The colour node kinds: "Color: Gradient" holds a gradient, "Color
// Selector" picks one colour of a gradient linked to its input and
// "Color: Constant" holds one RGBA colour. Selector and constant write their
// colour into the parameters their output is linked to, every frame, from
// their update operation.
#include <array>

#include "color_gradient/color_gradient.h"
#include "graph/graph.h"
#include "graph/parameter.h"

namespace graph {

constexpr size_t COLOR_GRADIENT_TABLE_SIZE = 256;

struct Node_Color_Gradient {
    Node node;
    color_gradient::Color_Gradient color_gradient;
    // The simulation set-up's sampled table and the hash it was made from.
    std::array<std::array<f64, 4>, COLOR_GRADIENT_TABLE_SIZE> cached_colors;
    u64 cached_hash;
};
BASE_REFLECT_DECLARE(Node_Color_Gradient);

struct Node_Color_Selector {
    Node node;
    f64 position;                       // percent along the gradient
};
BASE_REFLECT_DECLARE(Node_Color_Selector);

struct Node_Color {
    Node node;
    Color_Rgba RGBA;
};
BASE_REFLECT_DECLARE(Node_Color);

Node_Info node_color_gradient_info(Registry* registry);
Node_Info node_color_selector_info(Registry* registry);
Node_Info node_color_info(Registry* registry);

// The operations of the kinds (also reached through their vtables).
void node_color_gradient_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* result);
void node_color_gradient_delete(Node* node);
void node_color_gradient_write_data(Node* node, kse::Writer* writer);
void node_color_gradient_read_data(Node* node, kse::Reader* reader, kse::Object* object);
void node_color_gradient_write_metadata(Node* node, Metadata_Handler* handler);
void node_color_gradient_read_metadata(Node* node, Metadata_Handler* handler);
void node_color_selector_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* result);
// The colour at `position` of the gradient linked to the selector's input;
// transparent black without one.
std::array<f64, 4> node_color_selector_get_color(Node* node);
void node_color_selector_update(Node* node);
void node_color_get_parameters(Node* node, std::string_view tab, std::vector<std::string>* result);
void node_color_update(Node* node);

// FNV-1 64 over the colour-space byte and each key's four colour f64 and
// position f64 (little-endian): the hash the sampled table is kept under.
u64 color_gradient_table_hash(const color_gradient::Color_Gradient& gradient);
// Refills cached_colors when the gradient's hash differs from cached_hash;
// true when it did.
bool update_color_gradient_table(Node_Color_Gradient* node);

}  // namespace graph
