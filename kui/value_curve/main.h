#pragma once
// The value curve: a small editable curve from 0..1 to 0..1 given by
// parallel arrays of point coordinates (points added by a click, dragged,
// deleted, reset and flipped), resampled at 256 points when it changes; and
// the labelled axis ticks drawn around curve areas.
#include <array>
#include <cstdint>
#include <memory_resource>
#include <string_view>
#include <utility>
#include <vector>

#include "curve/curve.h"
#include "kui/kui.h"

namespace kui_value_curve {

using Values = std::vector<double>;
using curve::Curve_Interpolation;

constexpr size_t SAMPLE_COUNT = 256;

struct Value_Curve_State {
    int64_t selected = -1;
    std::array<std::pair<double, double>, SAMPLE_COUNT> samples{};  // (x, y) in -1..1
    uint64_t hash = 0;
};

struct Axis_Range {
    double min = 0;
    double max = 0;
    std::string_view format;  // an empty axis (0, 0, "") is not drawn
};

// One frame of the widget on the caller's arrays; one layout rectangle grown
// to four rows, then a spacer row.
void value_curve(kui::Context* ctx, std::string_view label, Values* xs, Values* ys, Curve_Interpolation interpolation);
Value_Curve_State* value_curve_state(kui::Context* ctx, std::string_view label);

void update_curve_values(Value_Curve_State* state, const Values& xs, const Values& ys,
                         Curve_Interpolation interpolation);
void reset_points(Values* xs, Values* ys);
// Ticks along the left and bottom edges of the bounds (the rectangle itself
// when the bounds are all zero), labelled in the axes' formats.
void draw_curve(kui::Context* ctx, const kui::Rect& rect, const kui::Rect& bounds, const Axis_Range& x_axis,
                const Axis_Range& y_axis);

}  // namespace kui_value_curve
