#pragma once
// What the editor's files share: the drawing passes of one frame.
#include <cmath>

#include "kui/graph/graph/graph.h"
#include "kui/search.h"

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

// Editing, menus and pointer handling (edit.cpp, commands.cpp, menus.cpp, pointer.cpp).
void editing_commands(kui::Context* ctx, Graph_State* state, std::span<graph::Node* const> nodes);
void placement_tool(kui::Context* ctx, Graph_State* state);
void add_node_list(kui::Context* ctx, Graph_State* state);
void reset_add_node_menu_state(Graph_State* state);
// One entry of an add-node list; the node it created, or null.
graph::Node* add_node_menu_entry(kui::Context* ctx, Graph_State* state, graph::Context* g,
                                 std::array<int32_t, 2> origin, graph::Node_Info_Base* info,
                                 std::span<const kui::Match_Range> ranges, bool create_now, bool highlighted);
void move_node_to_pin_point(kui::Context* ctx, Graph_State* state, graph::Context* g, graph::Node* node,
                            graph::Pin* pin);
// Moves a node just placed by the pointer so that it lies wholly inside the
// graph area, leaving it where it already does.
void keep_node_in_view(kui::Context* ctx, Graph_State* state, graph::Context* g, graph::Node* node);
void dropped_link_menus(kui::Context* ctx, Graph_State* state);
void context_menus(kui::Context* ctx, Graph_State* state, std::span<graph::Node* const> nodes,
                   std::span<graph::Group* const> groups, std::span<graph::Note* const> notes);
// Which context menu a right press chose: opened at the release.
void choose_context_menu(kui::Context* ctx, Graph_State* state);
void open_context_menu(kui::Context* ctx, Graph_State* state);
void dropped_files_step(kui::Context* ctx, Graph_State* state);
void export_progress_bars(kui::Context* ctx, Graph_State* state);
void link_drag_ended_over_space(kui::Context* ctx, Graph_State* state);
void link_press_and_detach(kui::Context* ctx, Graph_State* state);
void status_bar_hints(kui::Context* ctx, Graph_State* state, kui::Panel* panel);
void minimap(kui::Context* ctx, Graph_State* state, kui::Panel* panel);

}  // namespace kui_graph_graph
