#include "kui/layout.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "kui/kui.h"

namespace kui {

namespace {

Layout& top(Context* ctx) { return ctx->layout_stack.back(); }

int32_t spacing(const Context* ctx, Size_Id id) { return ctx->style.size(id); }

// Resolves a list of widths or heights into the layout's fixed array; the
// last entry resolving to 0 becomes the fill entry.
void resolve_list(const Context* ctx, std::span<const Unit> units, std::array<int32_t, layout_capacity>& out,
                  int32_t& len, int32_t available, int32_t gap) {
    len = 0;
    int32_t sum = 0;
    int32_t fill = -1;
    for (const Unit& u : units) {
        if (len >= layout_capacity) break;
        const int32_t px = unit_to_pixels(ctx, u);
        if (px == 0) fill = len;
        out[len++] = px;
        sum += px;
    }
    if (fill >= 0) out[fill] = available - sum - (len - 1) * gap;
}

}  // namespace

int32_t unit_to_pixels(const Context* ctx, const Unit& unit) {
    switch (unit.kind) {
        case Unit::Kind::None: return 0;
        case Unit::Kind::Size: return ctx->style.size(unit.size);
        case Unit::Kind::Pixels:
            if (unit.pixels < 0) return -unit.pixels;
            if (unit.pixels == 0) return 0;
            return std::max<int32_t>(1, int32_t(std::round(double(unit.pixels) * ctx->style.scale)));
    }
    return 0;
}

void push_layout(Context* ctx, const Rect& rect, std::array<int32_t, 2> offset) {
    Layout l;
    l.body = {rect.x - offset[0], rect.y - offset[1], rect.w, rect.h};
    ctx->layout_stack.push_back(l);
    const Unit widths[] = {Unit(0)};
    const Unit heights[] = {Unit(Size_Id::Height)};
    layout_row(ctx, widths, heights, true);
}

void pop_layout(Context* ctx) {
    if (ctx->layout_stack.empty()) return;
    Layout child = ctx->layout_stack.back();
    ctx->layout_stack.pop_back();
    if (ctx->layout_stack.empty()) return;
    Layout& parent = top(ctx);
    parent.next_row =
        std::max(parent.body.y + parent.next_row, child.body.y + child.next_row) - parent.body.y;
    parent.max[0] = std::max(parent.max[0], child.max[0]);
    parent.max[1] = std::max(parent.max[1], child.max[1]);
}

void layout_row(Context* ctx, std::span<const Unit> widths, std::span<const Unit> heights, bool new_row) {
    Layout& l = top(ctx);
    if (new_row) l.position = {0, l.next_row};
    if (!widths.empty()) {
        l.col_idx = 0;
        resolve_list(ctx, widths, l.widths, l.widths_len, l.body.w - l.position[0], spacing(ctx, Size_Id::Spacing_X));
    }
    if (!heights.empty()) {
        l.row_idx = 0;
        resolve_list(ctx, heights, l.heights, l.heights_len, l.body.h - l.next_row, spacing(ctx, Size_Id::Spacing_Y));
    }
}

Rect layout_next(Context* ctx, bool update) {
    // With no layout open there is nothing to take from: an empty rectangle.
    if (ctx->layout_stack.empty()) {
        ctx->last_rect = {};
        return {};
    }
    Layout& l = top(ctx);
    const int32_t sy = spacing(ctx, Size_Id::Spacing_Y);
    Rect r;
    if (l.rect_buf_len > 0) {
        r = l.rect_buf[--l.rect_buf_len];
        if (update) {
            l.max[0] = std::max(l.max[0], r.x + r.w);
            l.max[1] = std::max(l.max[1], r.y + r.h);
            l.next_row = std::max(l.next_row, r.y + r.h + sy - l.body.y);
        }
    } else {
        int32_t x, y;
        if (l.col_idx == l.widths_len) {
            x = 0;
            y = l.next_row;
            l.col_idx = 0;
        } else {
            x = l.position[0];
            y = l.position[1];
        }
        const int32_t w = l.widths_len > 0 ? l.widths[l.col_idx] : 0;
        const int32_t h = l.heights_len > 0 ? l.heights[l.row_idx] : 0;
        l.col_idx += 1;
        if (l.col_idx == l.widths_len) {
            l.row_idx += 1;
            if (l.row_idx >= l.heights_len) l.row_idx = 0;
        }
        l.position = {x + w + spacing(ctx, Size_Id::Spacing_X), y};
        r = {l.body.x + x, l.body.y + y, w, h};
        if (update) {
            l.max[0] = std::max(l.max[0], r.x + w);
            l.max[1] = std::max(l.max[1], r.y + h);
            l.next_row = std::max(l.next_row, y + h + sy);
        }
    }
    ctx->last_rect = r;
    return r;
}

void layout_push_rect(Context* ctx, const Rect& rect) {
    if (ctx->layout_stack.empty()) return;   // no layout to queue it in
    Layout& l = top(ctx);
    if (l.rect_buf_len < layout_capacity) l.rect_buf[l.rect_buf_len++] = rect;
}

void begin_layout_in_next_rect(Context* ctx, const Unit& pad_x, const Unit& pad_y) {
    const Rect r = layout_next(ctx, true);
    const int32_t px = unit_to_pixels(ctx, pad_x), py = unit_to_pixels(ctx, pad_y);
    push_layout(ctx, {r.x + px, r.y + py, r.w - 2 * px, r.h - 2 * py}, {0, 0});
}

void layout_cut(Context* ctx, bool from_right, const Unit& size, const Unit& gap) {
    Layout& l = top(ctx);
    const int32_t s = unit_to_pixels(ctx, size), g = unit_to_pixels(ctx, gap);
    Rect strip;
    if (from_right) {
        strip = {l.body.x + l.body.w - s, l.body.y, s, l.body.h};
        l.body.w -= s + g;
    } else {
        strip = {l.body.x, l.body.y, s, l.body.h};
        l.body.x += s + g;
        l.body.w -= s + g;
    }
    layout_push_rect(ctx, strip);
}

int32_t layout_adaptive_grid(Context* ctx, const Unit& min_width, const Unit& row_height) {
    const Layout& l = top(ctx);
    const int32_t m = unit_to_pixels(ctx, min_width);
    const int32_t n = m > 0 ? l.body.w / m : 0;
    std::vector<Unit> widths;
    if (n > 1) {
        const int32_t cell = (l.body.w - (n - 1) * spacing(ctx, Size_Id::Spacing_X)) / n;
        for (int32_t i = 0; i < n - 1 && i < layout_capacity - 1; i++) widths.push_back(Unit(-cell));
        widths.push_back(Unit(0));
    } else {
        widths.push_back(Unit(0));
    }
    const Unit heights[] = {row_height};
    layout_row(ctx, widths, heights, true);
    return n;
}

void layout_split_columns(Context* ctx, int64_t count) {
    const Rect r = layout_next(ctx, true);
    if (count < 1) count = 1;
    const int32_t d = ctx->style.size(Size_Id::Divider);
    const int32_t n = int32_t(count);
    const int32_t c = (r.w - d * (n - 1)) / n;
    const int32_t last_x = (n - 1) * (c + d);
    layout_push_rect(ctx, {r.x + last_x, r.y, r.w - last_x, r.h});
    for (int32_t i = n - 2; i >= 0; i--) layout_push_rect(ctx, {r.x + i * (c + d), r.y, c, r.h});
    push_clip_rect(ctx, r, true, 0);
}

void layout_split_rows(Context* ctx, int64_t count) {
    const Rect r = layout_next(ctx, true);
    if (count < 1) count = 1;
    const int32_t d = ctx->style.size(Size_Id::Divider);
    const int32_t n = int32_t(count);
    const int32_t c = (r.h - d * (n - 1)) / n;
    for (int32_t i = n - 1; i >= 0; i--) layout_push_rect(ctx, {r.x, r.y + i * (c + d), r.w, c});
    push_clip_rect(ctx, r, true, 0);
}

bool next_rect_visible(Context* ctx, const Unit& margin_x, const Unit& margin_y) {
    const Rect r = layout_next(ctx, true);
    const Rect* c = current_clip(ctx);
    if (!c) {
        layout_push_rect(ctx, r);
        return true;
    }
    const int32_t mx = unit_to_pixels(ctx, margin_x), my = unit_to_pixels(ctx, margin_y);
    const bool visible = std::max(r.x, c->x - mx) < std::min(r.x + r.w, c->x + c->w + mx) &&
                         std::max(r.y, c->y - my) < std::min(r.y + r.h, c->y + c->h + my);
    if (visible) layout_push_rect(ctx, r);
    return visible;
}

}  // namespace kui
