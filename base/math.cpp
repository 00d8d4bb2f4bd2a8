#include "base/math.h"

#include <limits>

namespace base {

namespace {

// A whole number (already truncated or rounded) into I, saturating.
template <class I> I saturate(double whole) {
    if (std::isnan(whole)) return 0;
    if (whole <= double(std::numeric_limits<I>::min())) return std::numeric_limits<I>::min();
    if (whole >= double(std::numeric_limits<I>::max())) return std::numeric_limits<I>::max();
    return I(whole);
}

}  // namespace

int32_t truncate_to_i32(double value) { return saturate<int32_t>(std::trunc(value)); }
int64_t truncate_to_i64(double value) { return saturate<int64_t>(std::trunc(value)); }
int32_t round_to_i32(double value) { return saturate<int32_t>(std::round(value)); }
int64_t round_to_i64(double value) { return saturate<int64_t>(std::round(value)); }

}  // namespace base
