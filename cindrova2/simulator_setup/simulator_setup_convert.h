#pragma once
// Conversions the set-up steps share: node parameters (f64) into the
// integers of simulator records, and node kind tests.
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


}  // namespace cindrova2
