// The record of drawn items: what is visible this frame, on which window
// layer, with its text or icon name.
#include <algorithm>

#include "kui/kui.h"

namespace kui {

void lookup_push_item(Context* ctx, const Lookup_Item& item) {
    if (!ctx->lookup.active) return;
    int32_t lo[2] = {item.rect.x, item.rect.y};
    int32_t hi[2] = {item.rect.x + item.rect.w, item.rect.y + item.rect.h};
    if (const Rect* clip = current_clip(ctx)) {
        lo[0] = std::max(lo[0], clip->x);
        lo[1] = std::max(lo[1], clip->y);
        hi[0] = std::max(lo[0], std::min(clip->x + clip->w, hi[0]));
        hi[1] = std::max(lo[1], std::min(clip->y + clip->h, hi[1]));
    }
    if (hi[0] - lo[0] < 1 || hi[1] - lo[1] < 1) return;
    const Window* window = current_window(ctx);
    const int32_t z = window ? window->z_index : 0;
    if (z == tooltip_z_index && !ctx->lookup.tooltips) return;
    std::vector<Lookup_Item>& items = ctx->lookup.items;
    if (item.type == Lookup_Item_Type::Rect && z > 0) {
        for (size_t i = items.size(); i-- > 0;) {
            const Lookup_Item& it = items[i];
            const bool covered = it.rect.x >= lo[0] && it.rect.y >= lo[1] && it.rect.x + it.rect.w <= hi[0] &&
                                 it.rect.y + it.rect.h <= hi[1];
            if (it.zindex < z && covered) {
                items[i] = std::move(items.back());
                items.pop_back();
            }
        }
    }
    items.push_back({item.type, Rect{lo[0], lo[1], hi[0] - lo[0], hi[1] - lo[1]}, z, item.str});
}

}  // namespace kui
