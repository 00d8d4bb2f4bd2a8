#pragma once
// IEEE 754 binary16 ("half") numbers, converted to and from single precision
// with round-to-nearest-even, subnormals, infinities and NaN kept.
#include <cstdint>

namespace base {

uint16_t half_from_float(float f);
float half_to_float(uint16_t h);

}  // namespace base
