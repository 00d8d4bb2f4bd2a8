#pragma once
// The layout: widgets take their rectangles from the current layout, a body
// divided into rows and columns, plus a small queue of rectangles placed in
// advance.
#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string_view>

#include "kui/style.h"

namespace kui {

struct Context;

struct Rect {
    int32_t x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Rect&) const = default;
};

// A size: a positive pixel count scales with the style, a negative count is
// raw pixels, a Size_Id is the style's current size, no value is zero.
struct Unit {
    enum class Kind : uint8_t { None = 0, Pixels = 1, Size = 2 };
    Kind kind = Kind::None;
    int32_t pixels = 0;
    Size_Id size = Size_Id::Padding_X;

    constexpr Unit() = default;
    constexpr Unit(int32_t px) : kind(Kind::Pixels), pixels(px) {}
    constexpr Unit(Size_Id id) : kind(Kind::Size), size(id) {}
};

constexpr int layout_capacity = 16;
constexpr int32_t layout_max_unset = -16777216;

struct Layout {
    Rect body;
    std::array<int32_t, 2> position{};
    std::array<int32_t, 2> max{layout_max_unset, layout_max_unset};
    std::array<Rect, layout_capacity> rect_buf{};
    int32_t rect_buf_len = 0;
    std::array<int32_t, layout_capacity> widths{};
    int32_t widths_len = 0;
    std::array<int32_t, layout_capacity> heights{};
    int32_t heights_len = 0;
    int64_t col_idx = 0;
    int64_t row_idx = 0;
    int32_t next_row = 0;
};

int32_t unit_to_pixels(const Context* ctx, const Unit& unit);
void push_layout(Context* ctx, const Rect& rect, std::array<int32_t, 2> offset);
void pop_layout(Context* ctx);
void layout_row(Context* ctx, std::span<const Unit> widths, std::span<const Unit> heights, bool new_row);
inline void layout_row(Context* ctx, std::initializer_list<Unit> widths, std::initializer_list<Unit> heights,
                       bool new_row) {
    layout_row(ctx, std::span<const Unit>(widths.begin(), widths.size()),
               std::span<const Unit>(heights.begin(), heights.size()), new_row);
}
Rect layout_next(Context* ctx, bool update = true);
void layout_push_rect(Context* ctx, const Rect& rect);
void begin_layout_in_next_rect(Context* ctx, const Unit& pad_x, const Unit& pad_y);
void layout_cut(Context* ctx, bool from_right, const Unit& size, const Unit& spacing);
int32_t layout_adaptive_grid(Context* ctx, const Unit& min_width, const Unit& row_height);
void layout_split_columns(Context* ctx, int64_t count);
void layout_split_rows(Context* ctx, int64_t count);
bool next_rect_visible(Context* ctx, const Unit& margin_x, const Unit& margin_y);
// One column as wide as the widest label in the style font (plus extra and
// twice Padding_X); with wrap it starts a new row when it would not fit
// right of the last widget.
void layout_row_fit_strings(Context* ctx, std::span<const std::string_view> labels, bool wrap, int32_t extra);

}  // namespace kui
