#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

#include "base/math.h"

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

TEST(Math, SaturatingConversions) {
    struct Case {
        double value;
        int64_t trunc64, round64;
        int32_t trunc32, round32;
    };
    const Case cases[] = {
        {0.0, 0, 0, 0, 0},
        {-0.0, 0, 0, 0, 0},
        {2.5, 2, 3, 2, 3},
        {-2.5, -2, -3, -2, -3},
        {2.4999, 2, 2, 2, 2},
        {-0.7, 0, -1, 0, -1},
        {NaN, 0, 0, 0, 0},
        {-NaN, 0, 0, 0, 0},
        {Inf, INT64_MAX, INT64_MAX, INT32_MAX, INT32_MAX},
        {-Inf, INT64_MIN, INT64_MIN, INT32_MIN, INT32_MIN},
        // The 32-bit bounds and just past them.
        {2147483647.0, 2147483647, 2147483647, INT32_MAX, INT32_MAX},
        {2147483647.6, 2147483647, 2147483648, INT32_MAX, INT32_MAX},
        {2147483648.0, 2147483648, 2147483648, INT32_MAX, INT32_MAX},
        {-2147483648.0, -2147483648, -2147483648, INT32_MIN, INT32_MIN},
        {-2147483649.0, -2147483649, -2147483649, INT32_MIN, INT32_MIN},
        // The 64-bit bounds: 2^63 is the first double past INT64_MAX.
        {9.2e18, 9200000000000000000, 9200000000000000000, INT32_MAX, INT32_MAX},
        {9223372036854775808.0, INT64_MAX, INT64_MAX, INT32_MAX, INT32_MAX},
        {9223372036854774784.0, 9223372036854774784, 9223372036854774784, INT32_MAX, INT32_MAX},
        {-9223372036854775808.0, INT64_MIN, INT64_MIN, INT32_MIN, INT32_MIN},
        {1e300, INT64_MAX, INT64_MAX, INT32_MAX, INT32_MAX},
        {-1e300, INT64_MIN, INT64_MIN, INT32_MIN, INT32_MIN},
        {5e-324, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(base::truncate_to_i64(c.value), c.trunc64);
        EXPECT_EQ(base::round_to_i64(c.value), c.round64);
        EXPECT_EQ(base::truncate_to_i32(c.value), c.trunc32);
        EXPECT_EQ(base::round_to_i32(c.value), c.round32);
    }
}

TEST(Math, Vectors) {
    const base::DVec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
    EXPECT_EQ(base::cross(x, y), z);
    EXPECT_EQ(base::cross(y, z), x);
    EXPECT_EQ(base::cross(y, x), (base::DVec3{0, 0, -1}));
    EXPECT_EQ(base::dot(base::DVec3{1, 2, 3}, base::DVec3{4, -5, 6}), 12.0);
    EXPECT_EQ(base::length(base::Vec2{3, 4}), 5.0f);
    EXPECT_EQ(base::normalized(base::DVec3{0, 3, 4}), (base::DVec3{0, 0.6, 0.8}));
    // No direction: zero, never NaN.
    EXPECT_EQ(base::normalized(base::DVec3{0, 0, 0}), (base::DVec3{0, 0, 0}));
    EXPECT_EQ(base::normalized(base::Vec3{NAN, 0, 0}), (base::Vec3{0, 0, 0}));
    EXPECT_EQ(base::add(base::Vec4{1, 2, 3, 4}, base::Vec4{1, 1, 1, 1}), (base::Vec4{2, 3, 4, 5}));
    EXPECT_EQ(base::sub(base::DVec2{1, 2}, base::DVec2{3, 5}), (base::DVec2{-2, -3}));
    EXPECT_EQ(base::to_f32(base::DVec3{0.1, 1e40, -1e-50}), (base::Vec3{0.1f, INFINITY, -0.0f}));
}

// Rotations by quarter turns, checked on the axes they move.
TEST(Math, QuaternionsRotateAboutTheirAxes) {
    struct Case {
        base::DVec3 degrees, in, out;
    };
    const Case cases[] = {
        {{90, 0, 0}, {0, 1, 0}, {0, 0, 1}},
        {{0, 90, 0}, {0, 0, 1}, {1, 0, 0}},
        {{0, 0, 90}, {1, 0, 0}, {0, 1, 0}},
        {{90, 90, 0}, {0, 1, 0}, {1, 0, 0}},     // x first, then y
        {{0, 0, 180}, {1, 2, 3}, {-1, -2, 3}},
        {{0, 0, 0}, {1, 2, 3}, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        const base::DQuat q = base::quat_from_euler_degrees(c.degrees);
        const base::DVec3 v = base::quat_rotate(q, c.in);
        for (int i = 0; i < 3; i++) EXPECT_NEAR(v[size_t(i)], c.out[size_t(i)], 1e-12) << c.degrees[0] << " " << i;
        // The matrix of the quaternion moves the vector the same way, and
        // gives the quaternion back (up to sign).
        const base::DMat3 m = base::quat_to_matrix(q);
        for (int r = 0; r < 3; r++)
            EXPECT_NEAR(base::dot(m[size_t(r)], c.in), c.out[size_t(r)], 1e-12);
        const base::DQuat back = base::matrix_to_quat(m);
        EXPECT_NEAR(std::abs(base::dot(back, q)), 1.0, 1e-12);
    }
    // The Hamilton product applies b first.
    const base::Quat a = base::quat_axis(2, float(M_PI / 2)), b = base::quat_axis(0, float(M_PI / 2));
    const base::Vec3 v = base::quat_rotate(base::quat_mul(a, b), base::Vec3{0, 1, 0});
    EXPECT_NEAR(v[0], 0, 1e-6);
    EXPECT_NEAR(v[1], 0, 1e-6);
    EXPECT_NEAR(v[2], 1, 1e-6);
    EXPECT_EQ(base::quat_normalized(base::Quat{0, 0, 0, 0}), base::quat_identity<float>());
    EXPECT_EQ(base::quat_normalized(base::DQuat{0, 0, 2, 0}), (base::DQuat{0, 0, 1, 0}));
}

TEST(Math, Matrices) {
    base::Mat4 t = base::mat4_identity<float>();
    t[12] = 5;   // translation x
    base::Mat4 s = base::mat4_identity<float>();
    s[0] = 2;    // scale x
    // t * s scales first, then moves: column 3 keeps the translation.
    const base::Mat4 ts = base::mat4_mul(t, s), st = base::mat4_mul(s, t);
    EXPECT_EQ(ts[0], 2);
    EXPECT_EQ(ts[12], 5);
    EXPECT_EQ(st[12], 10);
    EXPECT_EQ(base::mat4_mul(ts, base::mat4_identity<float>()), ts);
    EXPECT_EQ(base::mat4_column3(ts, 3), (base::Vec3{5, 0, 0}));
}

TEST(Math, InversesTransposesAndEulerAngles) {
    // A rotation, a scale and a translation: M * M^-1 is the identity.
    const base::DQuat q = base::quat_from_euler<double>({0.3, -0.7, 1.1});
    const base::DMat3 r = base::quat_to_matrix(q);
    base::DMat4 m = base::mat4_identity<double>();
    for (size_t c = 0; c < 3; ++c)
        for (size_t row = 0; row < 3; ++row) m[c * 4 + row] = r[row][c] * double(c + 2);
    m[12] = 4, m[13] = -5, m[14] = 6;
    base::DMat4 inv;
    ASSERT_TRUE(base::mat4_inverse(m, &inv));
    const base::DMat4 product = base::mat4_mul(m, inv);
    const base::DMat4 identity = base::mat4_identity<double>();
    for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(product[i], identity[i], 1e-12) << i;
    // A singular matrix (a column of zeros): false and the identity.
    base::DMat4 singular = m;
    for (size_t row = 0; row < 4; ++row) singular[4 + row] = 0;
    EXPECT_FALSE(base::mat4_inverse(singular, &inv));
    EXPECT_EQ(inv, identity);

    const base::DMat4 t = base::mat4_transpose(m);
    for (size_t c = 0; c < 4; ++c)
        for (size_t row = 0; row < 4; ++row) EXPECT_EQ(t[row * 4 + c], m[c * 4 + row]);

    base::DMat3 r_inv;
    ASSERT_TRUE(base::mat3_inverse(r, &r_inv));
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j)
            EXPECT_NEAR(r_inv[i][j], r[j][i], 1e-12);  // a rotation's inverse is its transpose
    const base::DMat3 flat = {{{1, 2, 3}, {2, 4, 6}, {0, 1, 1}}};
    r_inv[0][0] = 42;
    EXPECT_FALSE(base::mat3_inverse(flat, &r_inv));
    EXPECT_EQ(r_inv[0][0], 42);  // untouched

    // Euler angles back from their quaternion, y inside (-pi/2, pi/2).
    for (const base::DVec3 angles : {base::DVec3{0.3, -0.7, 1.1}, base::DVec3{-2.5, 1.2, -3.0}, base::DVec3{0, 0, 0}}) {
        const base::DVec3 back = base::quat_to_euler(base::quat_from_euler(angles));
        for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], angles[i], 1e-12) << i;
    }
}

}  // namespace
