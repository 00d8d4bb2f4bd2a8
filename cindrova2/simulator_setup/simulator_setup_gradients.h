#pragma once
// Colour ramps and curve tables: the rows of the gradient and curve array
// textures that the shaders read, folded into the context's change hash, and
// the life curves of the Shape: Particles nodes sampled for the processor.
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <span>
#include <vector>

#include "cindrova2/simulator/context.h"
#include "curve/curve.h"
#include "graph/graph.h"
#include "graph/node_colors.h"

namespace nodes {
struct Node_Scene;
struct Node_Shading;
}  // namespace nodes

namespace cindrova2 {

// Rows of Gradient_Array_Texture written here.
inline constexpr int GRADIENT_ROW_SMOKE = 0;
inline constexpr int GRADIENT_ROW_FIRE = 1;
inline constexpr int GRADIENT_ROW_SMOKE_SUMS = 32;
inline constexpr int GRADIENT_ROW_FIRE_SUMS = 33;
inline constexpr int GRADIENT_ROW_POSTPROCESS = 34;
// Bits of Uniforms_Gradients.gradient_flags.
inline constexpr uint32_t GRADIENT_FLAG_SMOKE = 1u << 0u;
inline constexpr uint32_t GRADIENT_FLAG_FIRE = 1u << 1u;
// Rows of the curve texture; curves numbered beyond have no row on the GPU.
inline constexpr int64_t CURVE_TEXTURE_ROWS = 64;
inline constexpr size_t RAMP_SIZE = 256;

using Linear_Ramp = float[RAMP_SIZE][4];

// Continues the change hash (element 0 of the context's hashes) over raw bytes
// with the FNV-1 step.
void fold_into_change_hash(cindrova_simulator::Context* ctx, const void* data, size_t size);

// Brings a Color: Gradient node's sampled table up to date (only when its
// keys or colour space changed) and answers its 256 colours made linear.
void gradient_linear_colors(graph::Node_Color_Gradient* gradient, Linear_Ramp out);

// The gradient node behind an input pin: the owner of the first link that
// resolves through subgraph boundaries, when it is a Color: Gradient node.
// `linked` tells whether any link resolved at all.
graph::Node_Color_Gradient* linked_gradient_node(graph::Input_Pin* pin, bool* linked);

// The three colour ramps: the Scene node's "Color ramp" (row 34), the
// Shading node's "Smoke color" (rows 0 and 32, flag bit 0) and "Fire color"
// (rows 1 and 33, flag bit 1).
void setup_color_ramps(cindrova_simulator::Context* ctx, nodes::Node_Scene* scene, nodes::Node_Shading* shading);

// Every curve of the connected nodes gets a row (0, 1, 2, ... in list order),
// is resampled when its keys changed and is uploaded; then the life curves of
// the Shape: Particles nodes in the list are recomputed.
void setup_curve_tables(cindrova_simulator::Context* ctx, std::span<graph::Node* const> connected,
                        std::pmr::memory_resource* allocator);

// A life curve of (position, value) keys sampled into 256 values. An empty
// curve becomes the rising line (0, 0)-(1, 1) in the node's lists. Keys are
// sorted in temporary memory from the allocator.
void calculate_curve_values(std::vector<double>& key_positions, std::vector<double>& key_values,
                            curve::Curve_Interpolation interpolation, float out[RAMP_SIZE],
                            std::pmr::memory_resource* allocator);

}  // namespace cindrova2
