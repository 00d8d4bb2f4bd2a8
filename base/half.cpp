#include "base/half.h"

#include <cstring>

namespace base {

uint16_t half_from_float(float f) {
    uint32_t x;
    std::memcpy(&x, &f, 4);
    const uint32_t sign = (x >> 16) & 0x8000u;
    const uint32_t exp = (x >> 23) & 0xffu;
    uint32_t mant = x & 0x7fffffu;
    if (exp == 0xff) {   // infinity or NaN (NaN stays quiet and non-zero)
        return uint16_t(sign | 0x7c00u | (mant ? 0x200u | (mant >> 13) : 0));
    }
    const int e = int(exp) - 127 + 15;
    if (e >= 31) return uint16_t(sign | 0x7c00u);   // overflow
    if (e <= 0) {
        // Subnormal half (or zero): shift the mantissa with its hidden bit.
        if (e < -10) return uint16_t(sign);
        mant |= 0x800000u;
        const int shift = 14 - e;    // 24-bit mantissa down to the subnormal field
        uint32_t h = mant >> shift;
        const uint32_t rest = mant & ((1u << shift) - 1);
        const uint32_t half_way = 1u << (shift - 1);
        if (rest > half_way || (rest == half_way && (h & 1))) ++h;
        return uint16_t(sign | h);   // a carry into the exponent field is right
    }
    uint32_t h = (uint32_t(e) << 10) | (mant >> 13);
    const uint32_t rest = mant & 0x1fffu;
    if (rest > 0x1000u || (rest == 0x1000u && (h & 1))) ++h;   // may round up to infinity
    return uint16_t(sign | h);
}

float half_to_float(uint16_t h) {
    const uint32_t sign = uint32_t(h & 0x8000u) << 16;
    const uint32_t exp = (h >> 10) & 0x1fu;
    uint32_t mant = h & 0x3ffu;
    uint32_t x;
    if (exp == 0x1f) {
        x = sign | 0x7f800000u | (mant << 13);
    } else if (exp == 0) {
        if (mant == 0) {
            x = sign;
        } else {
            // Normalise the subnormal.
            int e = -1;
            do {
                mant <<= 1;
                ++e;
            } while ((mant & 0x400u) == 0);
            x = sign | (uint32_t(127 - 15 - e) << 23) | ((mant & 0x3ffu) << 13);
        }
    } else {
        x = sign | ((exp + 127 - 15) << 23) | (mant << 13);
    }
    float f;
    std::memcpy(&f, &x, 4);
    return f;
}

}  // namespace base
