#pragma once
// The small conversions the set-up steps share, from the node fields (f64,
// as the user sees them) into the simulator records (f32, i32). Every one
// takes its source first and its destination last.
#include <cmath>
#include <cstdint>

#include "base/math.h"
#include "graph/graph.h"

namespace cindrova2 {

// The saturating conversions of node parameters (f64) into record integers.
using base::round_to_i32;
using base::round_to_i64;
using base::truncate_to_i32;
using base::truncate_to_i64;

// The remap of a (lo, hi) range onto 0..1 as the shaders apply it:
// offset -lo / (hi - lo), scale 1 / (hi - lo).
inline void remap_range(const graph::Min_Max_Float& range, float* offset, float* scale) {
    const double width = range[1] - range[0];
    *offset = float(-range[0] / width);
    *scale = float(1.0 / width);
}

// A percentage of a node field (as the user sees it) as the fraction a
// record holds, for the records whose fields are fractions; the fields kept
// in percent are made fractions where the simulator sends them.
inline float pc(double percent) { return float(percent * 0.01); }

// Three components (a std::array, a vector of the graph model or a pointer
// to three f64) narrowed to f32.
template <class V> void copy3(const V& in, float out[3]) {
    for (int c = 0; c < 3; ++c) out[c] = float(in[c]);
}

// An sRGB colour of a node made linear for the shaders: red, green and blue
// narrowed to f32 and raised to 2.2 in f32; a fourth component (alpha) is
// copied.
template <class V, size_t N> void linear_color(const V& in, float (&out)[N]) {
    static_assert(N == 3 || N == 4);
    for (int c = 0; c < int(N); ++c) out[c] = c < 3 ? std::pow(float(in[c]), 2.2f) : float(in[c]);
}
// The same with the power taken in f64 before narrowing (the colour ramps).
template <class V, size_t N> void linear_color_f64_power(const V& in, float (&out)[N]) {
    static_assert(N == 3 || N == 4);
    for (int c = 0; c < int(N); ++c) out[c] = c < 3 ? float(std::pow(double(in[c]), 2.2)) : float(in[c]);
}

}  // namespace cindrova2
