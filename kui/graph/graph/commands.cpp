// The editor's editing commands (those the keys perform while the graph is
// the active panel) and the placement tool that creates a group or a note
// from a dragged rectangle.
#include <algorithm>
#include <cmath>

#include "graph/queries.h"
#include "kui/clipboard.h"
#include "kui/draw.h"
#include "kui/graph/graph/graph_internal.h"
#include "kui/layout.h"
#include "kui/shortcuts.h"

namespace kui_graph_graph {

namespace {

std::array<double, 2> mouse_in_graph_units(const kui::Context* ctx, const Graph_State* s) {
    return {(ctx->io.mouse_pos[0] - s->origin[0]) / s->view_scale,
            (ctx->io.mouse_pos[1] - s->origin[1]) / s->view_scale};
}

void arm_placement(Graph_State* s, Placement_Kind kind) {
    s->placement_kind = kind;
    s->placement_active = true;
    s->placement_marquee_active = false;
    s->placement_rect = {};
    s->placement_armed_now = true;
}

}  // namespace

void editing_commands(kui::Context* ctx, Graph_State* s, std::span<graph::Node* const> nodes) {
    graph::Context* g = s->graph;
    const int32_t header = ctx->style.size(Size_Id::Height);
    if (kui::command_triggered(ctx, "delete")) delete_selected_items(s);
    if (kui::command_triggered(ctx, "select-all")) select_all(s);
    if (kui::command_triggered(ctx, "select-upstream")) select_linked_nodes(s, 1, nullptr);
    if (kui::command_triggered(ctx, "select-downstream")) select_linked_nodes(s, 2, nullptr);
    if (kui::command_triggered(ctx, "edit-parameters") && s->settings->window_to_open) {
        if (graph::Node* n = g->active_node_id ? graph::find_node_by_id_recursive(g, g->active_node_id) : nullptr) {
            const std::string_view label = !n->label.empty() ? std::string_view(n->label)
                                           : n->info         ? n->info->label
                                                             : std::string_view();
            *s->settings->window_to_open = std::string(label) + "###parameters:" + std::to_string(n->id);
        }
    }
    if (kui::command_triggered(ctx, "search")) kui::perform_shortcut(ctx, "search-node-graph");
    if (kui::command_triggered(ctx, "create-comment")) {
        if (!nodes.empty())
            s->new_comment_group = create_comment_around(s, nodes, header);
        else
            arm_placement(s, Placement_Kind::Group);
    }
    if (kui::command_triggered(ctx, "create-note")) arm_placement(s, Placement_Kind::Note);
    if (kui::command_triggered(ctx, "cut") && copy_items(ctx, s)) delete_selected_items(s);
    if (kui::command_triggered(ctx, "copy")) copy_items(ctx, s);
    if (kui::command_triggered(ctx, "paste")) paste_items(ctx, s, mouse_in_graph_units(ctx, s));
    if (kui::command_triggered(ctx, "duplicate")) {
        const kui::Clipboard_Content saved = kui::get_clipboard(ctx);
        if (copy_items(ctx, s)) {
            paste_items(ctx, s, mouse_in_graph_units(ctx, s));
            kui::set_clipboard(ctx, saved.type, saved.bytes);
        }
    }
    if (kui::command_triggered(ctx, "auto-arrange")) auto_arrange(s, header);
    if (kui::command_triggered(ctx, "autolink")) autolink_nodes(s, nodes);
    if (kui::command_triggered(ctx, "unlink")) unlink_nodes(nodes);
}

void placement_tool(kui::Context* ctx, Graph_State* s) {
    if (!s->placement_active) return;
    kui::Io& io = ctx->io;
    kui::push_clip_rect(ctx, s->area, true, WF::Square_Corners);
    const kui::Id id = kui::get_id(ctx, "create_group");
    const bool armed_now = s->placement_armed_now;
    s->placement_armed_now = false;
    if (armed_now) ctx->active_id = id;
    // Focusable: the tool keeps the active id between presses.
    kui::widget_interaction(ctx, id, s->area, WF::Focusable | WF::No_Tab_Focus);
    kui::Key_Set escape;
    escape.add(kui::Key::Escape);
    const bool escape_alone = io.key_pressed == escape;
    if (escape_alone) {
        ctx->active_id = 0;
        s->placement_active = false;
    } else if (ctx->active_id != id) {
        s->placement_active = false;
    }
    if (ctx->hover_id == id) io.mouse_cursor = kui::Mouse_Cursor::Crosshair;
    if (s->placement_active && !armed_now && (io.mouse_released & kui::bit(kui::Mouse_Button::Left))) {
        graph::Context* g = s->graph;
        const Rect& r = s->placement_rect;
        const std::array<double, 2> pos{(r.x - s->origin[0]) / s->view_scale, (r.y - s->origin[1]) / s->view_scale};
        const std::array<double, 2> size{r.w / s->view_scale, r.h / s->view_scale};
        if (s->placement_kind == Placement_Kind::Note) {
            const size_t number = g->notes.size() + 1;
            graph::Note* note = graph::add_note(g);
            note->text = "Note " + std::to_string(number);
            note->pos = pos;
            note->size = {std::max(size[0], 60.0), std::max(size[1], 60.0)};
            s->edit_note = note;
            s->edit_note_open = true;
        } else {
            const size_t number = g->groups.size() + 1;
            graph::Group* group = graph::add_group(g);
            group->comment = "Comment " + std::to_string(number);
            group->pos = pos;
            group->size = {std::max(size[0], 120.0), std::max(size[1], 80.0)};
        }
        s->placement_active = false;
        if (ctx->active_id == id) ctx->active_id = 0;
    }
    kui_renderer::Color shade = ctx->style.color(Color_Id::Modal_Background);
    shade.a = uint8_t(shade.a / 2);
    kui::draw_rect(ctx, s->area, shade);
    const kui::Id active = ctx->active_id;
    ctx->active_id = 0;
    // A press at the release point of a click without a drag still gives the
    // rectangle its corner.
    if (io.mouse_pressed & kui::bit(kui::Mouse_Button::Left))
        s->placement_rect = {io.mouse_pos[0], io.mouse_pos[1], 0, 0};
    kui::selection(ctx, &s->placement_rect, &s->placement_marquee_active);
    ctx->active_id = active;
    kui::pop_clip_rect(ctx);
}

}  // namespace kui_graph_graph
