#pragma once
// Conversions the set-up steps share: node parameters (f64) into the
// integers of simulator records, and node kind tests.
#include <cmath>
#include <cstdint>

#include "graph/graph.h"

namespace cindrova2 {

// Truncates towards zero to a 64-bit integer (saturating; NaN gives 0).
inline int64_t truncate_to_i64(double value) {
    if (std::isnan(value)) return 0;
    if (value >= 9.2233720368547758e18) return INT64_MAX;
    if (value <= -9.2233720368547758e18) return INT64_MIN;
    return int64_t(value);
}

// Rounds half away from zero to a 64-bit integer (saturating; NaN gives 0).
inline int64_t round_half_away(double value) { return truncate_to_i64(std::round(value)); }

// Whether the node is of the kind whose data record is T.
template <class T> bool is_kind(const graph::Node* node) {
    return node && node->info && node->info->type == base::type_of<T>();
}

}  // namespace cindrova2
