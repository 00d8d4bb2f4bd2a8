// Notes in the graph area (free formatted text with no background), and the
// corner handles that resize notes and groups.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "kui/draw.h"
#include "kui/formatted_text.h"
#include "kui/graph/graph/graph_internal.h"

namespace kui_graph_graph {

namespace {

struct Handle {
    kui::Mouse_Cursor cursor;
    std::array<double, 2> position_factor;
    std::array<double, 2> size_factor;
    bool left, top;
};
constexpr Handle HANDLES[4] = {
    {kui::Mouse_Cursor::Nwse_Resize, {0, 0}, {1, 1}, false, false},    // bottom right
    {kui::Mouse_Cursor::Nesw_Resize, {1, 0}, {-1, 1}, true, false},    // bottom left
    {kui::Mouse_Cursor::Nesw_Resize, {0, 1}, {1, -1}, false, true},    // top right
    {kui::Mouse_Cursor::Nwse_Resize, {1, 1}, {-1, -1}, true, true},    // top left
};

constexpr double MIN_ITEM_SIZE = 60;

}  // namespace

kui::Rect store_from_position_and_size(Graph_State* s, const void* item, std::array<double, 2> pos,
                                       std::array<double, 2> size) {
    const Rect r{s->origin[0] + int32_t(std::trunc(pos[0] * s->view_scale)),
                 s->origin[1] + int32_t(std::trunc(pos[1] * s->view_scale)), int32_t(std::trunc(size[0] * s->view_scale)),
                 int32_t(std::trunc(size[1] * s->view_scale))};
    s->rect_cache[item] = r;
    return r;
}

// The four handles of an item; true while one is hovered or held.
bool resize_handles(kui::Context* ctx, Graph_State* s, const Rect& r, std::array<double, 2>* pos,
                    std::array<double, 2>* size) {
    if (ctx->io.mouse_released != 0) return false;
    const int32_t S = scaled_px(s, 16), c = S / 3;
    bool lit = false;
    for (int i = 0; i < 4; i++) {
        const Handle& h = HANDLES[i];
        const Rect hr{h.left ? r.x - c : r.x + r.w + c - S, h.top ? r.y - c : r.y + r.h + c - S, S, S};
        char label[32];
        std::snprintf(label, sizeof label, "#resize_handle%d", i);
        const kui::Id id = kui::get_id(ctx, label);
        kui::widget_interaction(ctx, id, hr, 0);
        const bool hovered = ctx->hover_id == id, active = ctx->active_id == id;
        if (hovered || active) {
            ctx->io.mouse_cursor = h.cursor;
            lit = true;
        }
        if (pressed_this_frame(ctx, id)) ctx->io.active_in_value = *size;
        if (active && ctx->io.mouse_down != 0) {
            const std::array<double, 2> old = *size;
            for (size_t a = 0; a < 2; a++) {
                const double d = ctx->io.mouse_pos[a] - ctx->io.mouse_pressed_pos[a];
                const double next = std::max(ctx->io.active_in_value[a] + d * h.size_factor[a] / s->view_scale,
                                             MIN_ITEM_SIZE);
                (*pos)[a] -= h.position_factor[a] * (next - old[a]);
                (*size)[a] = next;
            }
        }
    }
    return lit;
}

void graph_notes(kui::Context* ctx, Graph_State* s) {
    const kui::Style& st = ctx->style;
    for (graph::Note* note : s->graph->notes) {
        const auto it = s->rect_cache.find(note);
        if (it == s->rect_cache.end()) continue;
        const Rect r = it->second;
        const kui::Id id = kui::push_id_ptr(ctx, note);
        kui::widget_interaction(ctx, id, r, 0);
        if (ctx->active_id == id && ctx->io.mouse_pressed == kui::bit(kui::Mouse_Button::Left) &&
            ctx->io.click_count == 2) {
            s->edit_note = note;
            s->edit_note_open = true;
        }
        const bool handle_lit = resize_handles(ctx, s, r, &note->pos, &note->size);
        kui::push_clip_rect(ctx, r, true, kui::Widget_Flag::Square_Corners);
        kui::push_layout(ctx, r, {0, 0});
        kui::draw_formatted_text(ctx, note->text);
        kui::pop_layout(ctx);
        kui::pop_clip_rect(ctx);
        if (mouse_in_graph(ctx, r) || handle_lit) {
            kui_renderer::Color c = st.color(Color_Id::Text);
            c.a = uint8_t(c.a * 0.2);
            kui::draw_dashed_rect(ctx, r, c);
        }
        ctx->last_id = id;
        ctx->last_rect = r;
        kui_selection::update_item_in_graph(ctx, &s->selection, item_of(note), r);
        if (ctx->active_id == id && ctx->io.mouse_pressed == kui::bit(kui::Mouse_Button::Left)) s->drag_clicked = true;
        if (kui_selection::is_selected(&s->selection, item_of(note)))
            kui::draw_dashed_rect(ctx, r, st.color(Color_Id::Accent));
        kui::pop_id(ctx);
    }
}

}  // namespace kui_graph_graph
