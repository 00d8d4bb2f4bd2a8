#include "kui/style.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "base/log.h"
#include "kui/kui.h"
#include "kui/renderer/font.h"

namespace kui {

namespace {

struct Size_Row {
    Size_Id id;
    const char* name;
    int32_t pixels;
};
struct Color_Row {
    Color_Id id;
    const char* name;
    kui_renderer::Color color;
};
struct Font_Row {
    Font_Id id;
    const char* name;
    int64_t pixels;
};

#include "kui/style_tables.inc"

static_assert(std::size(size_rows) == size_id_count);
static_assert(std::size(color_rows) == color_id_count);
static_assert(std::size(font_rows) == font_id_count);

int32_t scaled_size(int32_t size, double factor) {
    return std::max<int32_t>(1, int32_t(std::round(double(size) * factor)));
}
int64_t scaled_font_size(int64_t size, double factor) { return int64_t(std::round(double(size) * factor)); }

}  // namespace

Style default_style() {
    Style s;
    for (const Size_Row& r : size_rows) s.sizes[size_t(r.id)] = r.pixels;
    for (const Color_Row& r : color_rows) s.colors[size_t(r.id)] = r.color;
    for (const Font_Row& r : font_rows) s.font_sizes[size_t(r.id)] = r.pixels;
    s.scale = 1.0;
    s.line_height = 1.4;
    return s;
}

std::string_view size_id_name(Size_Id id) { return size_rows[size_t(id)].name; }
std::string_view color_id_name(Color_Id id) { return color_rows[size_t(id)].name; }
std::string_view font_id_name(Font_Id id) { return font_rows[size_t(id)].name; }

std::string_view font_file_name(Font_Id id) {
    switch (id) {
        case Font_Id::Font_Mono: return kui_renderer::Font_Mono_File;
        case Font_Id::Font_Mono_Bold: return kui_renderer::Font_Mono_Bold_File;
        case Font_Id::Font_Bold: case Font_Id::Font2_Bold: case Font_Id::Font_Small_Bold:
        case Font_Id::Font_Large_Bold: case Font_Id::Font_Huge_Bold: return kui_renderer::Font_Bold_File;
        default: return kui_renderer::Font_Regular_File;
    }
}

void scale_style(Style& style, double factor) {
    style.scale *= factor;
    for (int32_t& s : style.sizes) s = scaled_size(s, factor);
    for (int64_t& f : style.font_sizes) f = scaled_font_size(f, factor);
}

void rescale_style_from(Style& style, const Style& unscaled, double factor) {
    style.scale = factor;
    for (size_t i = 0; i < style.sizes.size(); i++) style.sizes[i] = scaled_size(unscaled.sizes[i], factor);
    for (size_t i = 0; i < style.font_sizes.size(); i++)
        style.font_sizes[i] = scaled_font_size(unscaled.font_sizes[i], factor);
}

void push_size(Context* ctx, Size_Id id, const Unit& value) {
    ctx->size_stack.push_back({id, ctx->style.sizes[size_t(id)]});
    ctx->style.sizes[size_t(id)] = unit_to_pixels(ctx, value);
}

void pop_size(Context* ctx) {
    if (ctx->size_stack.empty()) return;
    const Size_Stack_Item item = ctx->size_stack.back();
    ctx->size_stack.pop_back();
    ctx->style.sizes[size_t(item.id)] = item.size;
}

void push_color(Context* ctx, Color_Id id, kui_renderer::Color color) {
    ctx->color_stack.push_back({id, ctx->style.colors[size_t(id)]});
    ctx->style.colors[size_t(id)] = color;
}

void pop_color(Context* ctx) {
    if (ctx->color_stack.empty()) return;
    const Color_Stack_Item item = ctx->color_stack.back();
    ctx->color_stack.pop_back();
    ctx->style.colors[size_t(item.id)] = item.color;
}

void push_font(Context* ctx, Font_Id id, kui_renderer::Font* font) {
    ctx->font_stack.push_back({id, ctx->style.fonts[size_t(id)]});
    ctx->style.fonts[size_t(id)] = font;
}

void pop_font(Context* ctx) {
    if (ctx->font_stack.empty()) return;
    const Font_Stack_Item item = ctx->font_stack.back();
    ctx->font_stack.pop_back();
    ctx->style.fonts[size_t(item.id)] = item.font;
}

uint8_t corners_from_flags(Widget_Flags flags) {
    uint8_t corners = 0xf;
    if (flags & Widget_Flag::Square_Corners)
        corners = 0;
    else if (flags & Widget_Flag::Round_Top_Only)
        corners = 0x3;
    if (flags & Widget_Flag::Round_Bottom_Only) corners &= 0xc;
    if (flags & Widget_Flag::Round_Left_Only) corners &= 0x9;
    if (flags & Widget_Flag::Round_Right_Only) corners &= 0x6;
    return corners;
}

int32_t corner_radius_from_flags(const Context* ctx, Widget_Flags flags) {
    if (flags & Widget_Flag::Square_Corners) return 0;
    return ctx->style.size((flags & Widget_Flag::Large_Radius) ? Size_Id::Corner_Radius2 : Size_Id::Corner_Radius);
}

Clip_Result compute_clip_rect(const Context* ctx, const Rect& rect, bool intersect, Widget_Flags flags) {
    uint8_t corners = corners_from_flags(flags);
    Clip_Result out{rect.x, rect.y, rect.w, rect.h, corners};
    const Rect* c = current_clip(ctx);
    if (intersect && c) {
        if (rect.y < c->y) corners &= 0xc;
        if (rect.x < c->x) corners &= 0x6;
        if (rect.y + rect.h > c->y + c->h) corners &= 0x3;
        if (rect.x + rect.w > c->x + c->w) corners &= 0x9;
        const int32_t x0 = std::max(rect.x, c->x), y0 = std::max(rect.y, c->y);
        const int32_t x1 = std::max(std::min(rect.x + rect.w, c->x + c->w), x0);
        const int32_t y1 = std::max(std::min(rect.y + rect.h, c->y + c->h), y0);
        out = {x0, y0, x1 - x0, y1 - y0, corners};
    }
    return out;
}

void push_clip_rect(Context* ctx, const Rect& rect, bool intersect, Widget_Flags flags) {
    const Clip_Result r = compute_clip_rect(ctx, rect, intersect, flags);
    ctx->clip_stack.push_back({r.x, r.y, r.w, r.h});
    push_draw_list_clip(ctx, r, flags, intersect);
}

void pop_clip_rect(Context* ctx) {
    pop_draw_list_clip(ctx);
    if (!ctx->clip_stack.empty()) ctx->clip_stack.pop_back();
}

Color_Id color_string_to_id(std::string_view name) {
    for (const Color_Row& r : color_rows)
        if (name == r.name) return r.id;
    log_fatal("Invalid Color_Id: %.*s", int(name.size()), name.data());
    std::fflush(stderr);
    std::abort();
}

}  // namespace kui
