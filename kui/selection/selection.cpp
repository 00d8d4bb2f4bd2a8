// The marquee and the timeline's lane selection.
#include "kui/selection/selection.h"

#include <algorithm>
#include <cmath>

#include "graph/graph.h"
#include "kui/draw.h"

namespace kui {

void selection(Context* ctx, Rect* rect, bool* active) {
    Io& io = ctx->io;
    const Style& st = ctx->style;
    const Id id = get_id_ptr(ctx, rect);
    const Basic stored = get_state(ctx, id, Basic(0.0));
    double t0 = std::holds_alternative<double>(stored) ? std::get<double>(stored) : 0.0;
    const Mouse_Buttons left = bit(Mouse_Button::Left);
    if (io.mouse_down != left) {
        *active = false;
    } else if (!*active) {
        const Rect* clip = current_clip(ctx);
        const Modifiers shift_alt = bit(Modifier_Key::Shift) | bit(Modifier_Key::Alt);
        if (io.mouse_pressed == left && current_window(ctx) == ctx->hover_window &&
            (!clip || point_in_rect(io.mouse_pos, *clip)) && ctx->active_id == 0 && !(io.modifiers & shift_alt))
            *active = true;
    }
    if (*active) {
        const auto& a = io.mouse_pressed_pos;
        const auto& b = io.mouse_pos;
        *rect = {std::min(a[0], b[0]), std::min(a[1], b[1]), std::abs(a[0] - b[0]), std::abs(a[1] - b[1])};
        t0 = ctx->current_time;
    }
    const double f = 1 - std::min((ctx->current_time - t0) * 5, 1.0);
    if (f > 0) {
        kui_renderer::Color border = st.color(Color_Id::Selection_Border);
        border.a = uint8_t(border.a * f);
        draw_dashed_rect(ctx, *rect, border);
        kui_renderer::Color fill = st.color(Color_Id::Selection_Background);
        fill.a = uint8_t(fill.a * f);
        draw_rect(ctx, *rect, fill);
    }
    set_state(ctx, id, Basic(t0));
}

}  // namespace kui

namespace kui_selection {

void select_timeline_key(Key_Selection* s, const graph::Node* node, int64_t parameter, int lane) {
    auto found = node->parameter_automation.find(parameter);
    if (found == node->parameter_automation.end()) return;
    for (int l = 0; l < 4; l++) {
        if (lane >= 0 && l != lane) continue;
        for (const curve::Key* key : found->second.lanes[size_t(l)].keys)
            select(s, uint64_t(reinterpret_cast<uintptr_t>(key)));
    }
}

}  // namespace kui_selection
