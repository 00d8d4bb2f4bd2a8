#pragma once
// What the editor's files share: the drawing passes of one frame.
#include <cmath>

#include "kui/graph/graph/graph.h"

namespace kui_graph_graph {

using kui::Color_Id;
using kui::Font_Id;
using kui::Rect;
using kui::Size_Id;
using kui::Unit;
namespace WF = kui::Widget_Flag;
namespace IB = kui::Interaction_Bit;

// round(v * view_scale), halves away from zero, at least 1.
inline int32_t scaled_px(const Graph_State* s, double v) {
    const double r = std::round(v * s->view_scale);
    return r < 1 ? 1 : int32_t(r);
}

inline bool mouse_in_graph(kui::Context* ctx, const kui::Rect& r) {
    const kui::Rect* clip = kui::current_clip(ctx);
    return kui::current_window(ctx) == ctx->hover_window && kui::point_in_rect(ctx->io.mouse_pos, r) &&
           (!clip || kui::point_in_rect(ctx->io.mouse_pos, *clip));
}

inline bool pressed_this_frame(const kui::Context* ctx, kui::Id id) {
    return ctx->active_id == id && ctx->io.mouse_pressed != 0;
}

inline kui_renderer::Color mix(kui_renderer::Color a, kui_renderer::Color b, double t) {
    auto ch = [&](uint8_t x, uint8_t y) { return uint8_t(std::trunc(x * t + y * (1 - t))); };
    return {ch(a.r, b.r), ch(a.g, b.g), ch(a.b, b.b), ch(a.a, b.a)};
}

// The passes, in drawing order.
void graph_notes(kui::Context* ctx, Graph_State* state);
void graph_groups(kui::Context* ctx, Graph_State* state);
void graph_links(kui::Context* ctx, Graph_State* state, std::span<graph::Node* const> sorted);
void graph_node(kui::Context* ctx, Graph_State* state, graph::Node* node);
void graph_tree(kui::Context* ctx, Graph_State* state, std::string_view search_text);
void draw_node_description(kui::Context* ctx, Graph_State* state);
// The four corner handles that resize a group or a note (none react in a
// frame with a released button); true while one is hovered or held.
bool resize_handles(kui::Context* ctx, Graph_State* state, const kui::Rect& r, std::array<double, 2>* pos,
                    std::array<double, 2>* size);
// The rectangle of a group or note: its position and size in the view.
kui::Rect store_from_position_and_size(Graph_State* state, const void* item, std::array<double, 2> pos,
                                       std::array<double, 2> size);

}  // namespace kui_graph_graph
