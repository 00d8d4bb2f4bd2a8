#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/half.h"

TEST(Half, KnownValues) {
    struct Case {
        float f;
        uint16_t h;
    };
    const Case cases[] = {
        {0.0f, 0x0000},      {-0.0f, 0x8000},    {1.0f, 0x3C00},      {-2.0f, 0xC000},
        {0.5f, 0x3800},      {65504.0f, 0x7BFF}, {65520.0f, 0x7C00},  // rounds up to infinity
        {1e9f, 0x7C00},      {5.9604645e-8f, 0x0001},                 // smallest subnormal
        {6.1035156e-5f, 0x0400},                                       // smallest normal
        {std::numeric_limits<float>::infinity(), 0x7C00},
        {1.0009765625f, 0x3C01}, {1.00048828125f, 0x3C00},            // tie to even (down)
        {1.00146484375f, 0x3C02},                                      // tie to even (up)
        {2.9802322e-8f, 0x0000},                                       // half the smallest: tie to 0
        {1e-10f, 0x0000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(base::half_from_float(c.f), c.h) << c.f;
    }
    EXPECT_TRUE(std::isnan(base::half_to_float(base::half_from_float(std::nanf("")))));
}

TEST(Half, EveryHalfRoundTrips) {
    for (uint32_t h = 0; h < 0x10000; ++h) {
        float f = base::half_to_float(uint16_t(h));
        if (std::isnan(f)) {
            EXPECT_TRUE(std::isnan(base::half_to_float(base::half_from_float(f))));
            continue;
        }
        EXPECT_EQ(base::half_from_float(f), h) << h;
    }
}

#if defined(__FLT16_MAX__)
// The compiler's own conversion is correctly rounded; compare over a spread
// of single-precision bit patterns.
TEST(Half, MatchesCompilerConversion) {
    for (uint64_t x = 0; x < 0x100000000ull; x += 0x1357u) {
        float f;
        uint32_t bits = uint32_t(x);
        std::memcpy(&f, &bits, 4);
        if (std::isnan(f)) continue;
        _Float16 c = static_cast<_Float16>(f);
        uint16_t expected;
        std::memcpy(&expected, &c, 2);
        ASSERT_EQ(base::half_from_float(f), expected) << std::hex << bits;
        EXPECT_EQ(base::half_to_float(expected), static_cast<float>(c));
    }
}
#endif
