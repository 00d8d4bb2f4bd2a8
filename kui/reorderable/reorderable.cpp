// Reorderable lists: the drag, the drop slot and the insertion line.
#include "kui/reorderable/reorderable.h"

#include <cmath>

#include "kui/draw.h"

namespace kui {

Reorderable_Context* get_reorderable_context(Context* ctx) {
    auto [rc, created] = get_state_object_by_id<Reorderable_Context>(ctx, get_id(ctx, "#reorderable_context"));
    if (created) rc->dragged = -1;
    return rc;
}

void begin_reorderable(Context* ctx, const Rect& list) {
    Reorderable_Context* rc = get_reorderable_context(ctx);
    rc->drop_slot = -1;
    rc->line = {list.x, list.y, list.w, 0};
    rc->count = 0;
}

Reorderable_Context* reorderable_item(Context* ctx, const Rect& given) {
    Reorderable_Context* rc = get_reorderable_context(ctx);
    const Rect r = given == Rect{-1, -1, -1, -1} ? ctx->last_rect : given;
    const Io& io = ctx->io;
    const Rect* clip = current_clip(ctx);
    if (io.mouse_pressed == bit(Mouse_Button::Left) && current_window(ctx) == ctx->hover_window &&
        point_in_rect(io.mouse_pos, r) && (!clip || point_in_rect(io.mouse_pos, *clip)))
        rc->dragged = rc->count;
    if (rc->dragged >= 0 && io.mouse_pos[1] < r.y + r.h / 2 && rc->drop_slot < 0) {
        rc->drop_slot = rc->count;
        const int32_t k = std::max<int32_t>(1, int32_t(std::round(2 * ctx->style.scale)));
        rc->line.h = k;
        rc->line.y = r.y - ctx->style.size(Size_Id::Spacing_Y) / 2 - k / 2;
    }
    rc->count += 1;
    return rc;
}

int end_reorderable(Context* ctx, bool* moved, int* from) {
    Reorderable_Context* rc = get_reorderable_context(ctx);
    Rect& last = ctx->last_rect;
    last.y += ctx->style.size(Size_Id::Spacing_Y) + last.h;
    last.h = 1000000;
    reorderable_item(ctx, last);
    const bool reorders = rc->drop_slot != rc->dragged && rc->drop_slot != rc->dragged + 1;
    if (reorders && rc->dragged >= 0) draw_rect(ctx, rc->line, ctx->style.color(Color_Id::Accent));
    pop_id(ctx);
    if (!(ctx->io.mouse_down & bit(Mouse_Button::Left))) {
        const int dragged = rc->dragged;
        rc->dragged = -1;
        if (dragged >= 0 && dragged < rc->count - 1 && reorders) {
            *moved = true;
            *from = dragged;
            return rc->drop_slot;
        }
    }
    *moved = false;
    *from = 0;
    return 0;
}

}  // namespace kui
