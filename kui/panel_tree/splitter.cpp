#include "kui/panel_tree/splitter.h"

#include <algorithm>
#include <cmath>

#include "kui/draw.h"
#include "kui/kui.h"

namespace kui {

void splitter(Context* ctx, std::string_view label, double value, bool from_end, double* ref, bool vertical) {
    const Rect r = layout_next(ctx, true);
    const Id id = get_id(ctx, label);
    const Style& st = ctx->style;
    const int32_t d = st.size(Size_Id::Divider);
    const int32_t length = vertical ? r.h : r.w;
    const int32_t avail = std::max(0, length - d);
    int32_t first = 0;
    if (value > 1) {
        const int32_t s = std::min(unit_to_pixels(ctx, Unit(int32_t(std::lround(value)))), avail);
        first = from_end ? avail - s : s;
    } else {
        double f = value;
        if (ref) f = *ref;
        else if (const double* kept = std::get_if<double>(&ctx->basic_state[id])) f = *kept;
        f = std::clamp(f, 0.05, 0.95);
        first = int32_t(std::trunc(double(avail) * f));
        // The handle is a little wider than the divider line.
        const int32_t grab = std::max<int32_t>(1, int32_t(std::lround(3 * st.scale)));
        const Rect handle = vertical ? Rect{r.x, r.y + first - grab, r.w, d + 2 * grab}
                                     : Rect{r.x + first - grab, r.y, d + 2 * grab, r.h};
        const Interaction in = widget_interaction(ctx, id, handle, Widget_Flag::Hover_Priority);
        if (ctx->hover_id == id || ctx->active_id == id)
            ctx->io.mouse_cursor = vertical ? Mouse_Cursor::Vertical_Resize : Mouse_Cursor::Horizontal_Resize;
        if ((in & Interaction_Bit::Activated) && ctx->io.click_count == 2) {
            f = std::clamp(value, 0.05, 0.95);
        } else if ((in & Interaction_Bit::Held) && avail > 0) {
            const int32_t m = vertical ? ctx->io.mouse_pos[1] - r.y : ctx->io.mouse_pos[0] - r.x;
            f = std::clamp((double(m) - d / 2.0) / double(avail), 0.05, 0.95);
        }
        first = int32_t(std::trunc(double(avail) * f));
        if (ref) *ref = f;
        else set_state(ctx, id, Basic(f));
    }
    Rect a, b, line;
    if (vertical) {
        a = {r.x, r.y, r.w, first};
        line = {r.x, r.y + first, r.w, d};
        b = {r.x, r.y + first + d, r.w, avail - first};
    } else {
        a = {r.x, r.y, first, r.h};
        line = {r.x + first, r.y, d, r.h};
        b = {r.x + first + d, r.y, avail - first, r.h};
    }
    draw_rect(ctx, line, st.color(Color_Id::Divider));
    layout_push_rect(ctx, b);
    layout_push_rect(ctx, a);
}

}  // namespace kui
