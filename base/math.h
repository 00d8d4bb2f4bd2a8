#pragma once
// The maths kit: 2-, 3- and 4-vectors, quaternions (with their Euler angles),
// 3x3 and 4x4 matrices (products, transposes, inverses) in single and double
// precision, and the saturating conversions of floating-point values into
// integers. Every part of the system that turns node fields into
// positions, rotations and matrices uses these; none keeps a copy.
//
// Vectors are std::array (so records and node fields convert without
// copying field by field). Quaternions are (x, y, z, w). A 3x3 rotation is
// rows of columns (m[row][column]); a 4x4 matrix is 16 numbers in column-major
// order, element (row, column) at column * 4 + row, as the shaders read it.
// The operations are written in one fixed order of arithmetic, so a result
// does not depend on which caller computed it.
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>

namespace base {

template <class T> using Vec2_Of = std::array<T, 2>;
template <class T> using Vec3_Of = std::array<T, 3>;
template <class T> using Vec4_Of = std::array<T, 4>;
template <class T> using Quat_Of = std::array<T, 4>;
template <class T> using Mat3_Of = std::array<std::array<T, 3>, 3>;
template <class T> using Mat4_Of = std::array<T, 16>;

using Vec2 = Vec2_Of<float>;
using Vec3 = Vec3_Of<float>;
using Vec4 = Vec4_Of<float>;
using DVec2 = Vec2_Of<double>;
using DVec3 = Vec3_Of<double>;
using DVec4 = Vec4_Of<double>;
using Quat = Quat_Of<float>;
using DQuat = Quat_Of<double>;
using Mat3 = Mat3_Of<float>;
using DMat3 = Mat3_Of<double>;
using Mat4 = Mat4_Of<float>;
using DMat4 = Mat4_Of<double>;

// ---------------------------------------------------------------------------
// Vectors

template <class T, size_t N> std::array<T, N> add(const std::array<T, N>& a, const std::array<T, N>& b) {
    std::array<T, N> r;
    for (size_t i = 0; i < N; i++) r[i] = a[i] + b[i];
    return r;
}
template <class T, size_t N> std::array<T, N> sub(const std::array<T, N>& a, const std::array<T, N>& b) {
    std::array<T, N> r;
    for (size_t i = 0; i < N; i++) r[i] = a[i] - b[i];
    return r;
}
template <class T, size_t N> std::array<T, N> scale(const std::array<T, N>& a, T k) {
    std::array<T, N> r;
    for (size_t i = 0; i < N; i++) r[i] = a[i] * k;
    return r;
}
// a0 b0 + a1 b1 + ..., summed from the first component on.
template <class T, size_t N> T dot(const std::array<T, N>& a, const std::array<T, N>& b) {
    T s = a[0] * b[0];
    for (size_t i = 1; i < N; i++) s += a[i] * b[i];
    return s;
}
template <class T, size_t N> T length(const std::array<T, N>& a) { return std::sqrt(dot(a, a)); }
// The vector divided by its length; the zero vector (and a vector whose
// length is not a positive number) gives the zero vector.
template <class T, size_t N> std::array<T, N> normalized(const std::array<T, N>& a) {
    const T len = length(a);
    std::array<T, N> r{};
    if (!(len > 0)) return r;
    for (size_t i = 0; i < N; i++) r[i] = a[i] / len;
    return r;
}
// The same for a record's array field: out is in divided by its length.
template <class T, size_t N> void unit_vector(const T (&in)[N], T (&out)[N]) {
    std::array<T, N> a;
    for (size_t i = 0; i < N; i++) a[i] = in[i];
    a = normalized(a);
    for (size_t i = 0; i < N; i++) out[i] = a[i];
}
template <class T> Vec3_Of<T> cross(const Vec3_Of<T>& a, const Vec3_Of<T>& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
// Component-wise narrowing and widening.
template <class To, class From, size_t N> std::array<To, N> convert(const std::array<From, N>& a) {
    std::array<To, N> r;
    for (size_t i = 0; i < N; i++) r[i] = To(a[i]);
    return r;
}
template <size_t N> std::array<float, N> to_f32(const std::array<double, N>& a) { return convert<float>(a); }
template <size_t N> std::array<double, N> to_f64(const std::array<float, N>& a) { return convert<double>(a); }

// ---------------------------------------------------------------------------
// Quaternions

template <class T> constexpr Quat_Of<T> quat_identity() { return {0, 0, 0, 1}; }
// The Hamilton product a * b (b applied first, then a).
template <class T> Quat_Of<T> quat_mul(const Quat_Of<T>& a, const Quat_Of<T>& b) {
    return {a[3] * b[0] + a[0] * b[3] + a[1] * b[2] - a[2] * b[1],
            a[3] * b[1] - a[0] * b[2] + a[1] * b[3] + a[2] * b[0],
            a[3] * b[2] + a[0] * b[1] - a[1] * b[0] + a[2] * b[3],
            a[3] * b[3] - a[0] * b[0] - a[1] * b[1] - a[2] * b[2]};
}
// The rotation by an angle in radians about axis 0 (x), 1 (y) or 2 (z).
template <class T> Quat_Of<T> quat_axis(int axis, T radians) {
    Quat_Of<T> q{0, 0, 0, std::cos(radians * T(0.5))};
    q[size_t(axis)] = std::sin(radians * T(0.5));
    return q;
}
// The rotation of Euler angles in radians: about x first, then y, then z
// (qz * qy * qx).
template <class T> Quat_Of<T> quat_from_euler(const Vec3_Of<T>& radians) {
    return quat_mul(quat_mul(quat_axis(2, radians[2]), quat_axis(1, radians[1])), quat_axis(0, radians[0]));
}
template <class T> Quat_Of<T> quat_from_euler_degrees(const Vec3_Of<T>& degrees) {
    const T k = T(std::numbers::pi / 180.0);
    return quat_from_euler<T>({degrees[0] * k, degrees[1] * k, degrees[2] * k});
}
// The Euler angles in radians of a unit quaternion, the inverse of
// quat_from_euler (x about the x axis first, then y, then z); y within
// [-pi/2, pi/2].
template <class T> Vec3_Of<T> quat_to_euler(const Quat_Of<T>& q) {
    const T x = q[0], y = q[1], z = q[2], w = q[3];
    const T rz = std::atan2(2 * (x * y + z * w), 1 - 2 * (y * y + z * z));
    const T h = 1 - 2 * (x * x + y * y), o = 2 * (y * z + x * w);
    const T ry = std::atan2(-2 * (x * z - y * w), std::sqrt(h * h + o * o));
    const T e = 2 * (y * w + x * z), f = 1 - 2 * (x * x + z * z);
    const T l = 2 * (x * y - z * w), m = 2 * (y * z - x * w);
    const T rx = std::atan2(e * std::sin(rz) - m * std::cos(rz), f * std::cos(rz) - l * std::sin(rz));
    return {rx, ry, rz};
}
// v rotated by the unit quaternion q: v + w t + u x t with t = 2 (u x v).
template <class T> Vec3_Of<T> quat_rotate(const Quat_Of<T>& q, const Vec3_Of<T>& v) {
    const Vec3_Of<T> u = {q[0], q[1], q[2]};
    const Vec3_Of<T> t = scale(cross(u, v), T(2));
    const Vec3_Of<T> ut = cross(u, t);
    return {v[0] + q[3] * t[0] + ut[0], v[1] + q[3] * t[1] + ut[1], v[2] + q[3] * t[2] + ut[2]};
}
// The quaternion of unit length; one of no length (or not a number) gives
// the identity.
template <class T> Quat_Of<T> quat_normalized(const Quat_Of<T>& q) {
    const T len = length(q);
    if (!(len > 0)) return quat_identity<T>();
    return {q[0] / len, q[1] / len, q[2] / len, q[3] / len};
}
// The rotation matrix of a unit quaternion (rows of columns).
template <class T> Mat3_Of<T> quat_to_matrix(const Quat_Of<T>& q) {
    const T x = q[0], y = q[1], z = q[2], w = q[3];
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}
// The unit quaternion of a rotation matrix (rows of columns), from its
// largest diagonal term for precision.
template <class T> Quat_Of<T> matrix_to_quat(const Mat3_Of<T>& m) {
    const T trace = m[0][0] + m[1][1] + m[2][2];
    Quat_Of<T> q;
    if (trace > 0) {
        const T s = std::sqrt(trace + 1) * 2;
        q = {(m[2][1] - m[1][2]) / s, (m[0][2] - m[2][0]) / s, (m[1][0] - m[0][1]) / s, T(0.25) * s};
    } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
        const T s = std::sqrt(1 + m[0][0] - m[1][1] - m[2][2]) * 2;
        q = {T(0.25) * s, (m[0][1] + m[1][0]) / s, (m[0][2] + m[2][0]) / s, (m[2][1] - m[1][2]) / s};
    } else if (m[1][1] > m[2][2]) {
        const T s = std::sqrt(1 + m[1][1] - m[0][0] - m[2][2]) * 2;
        q = {(m[0][1] + m[1][0]) / s, T(0.25) * s, (m[1][2] + m[2][1]) / s, (m[0][2] - m[2][0]) / s};
    } else {
        const T s = std::sqrt(1 + m[2][2] - m[0][0] - m[1][1]) * 2;
        q = {(m[0][2] + m[2][0]) / s, (m[1][2] + m[2][1]) / s, T(0.25) * s, (m[1][0] - m[0][1]) / s};
    }
    return quat_normalized(q);
}

// The product a b of two 3x3 matrices (rows of columns).
template <class T> Mat3_Of<T> mat3_mul(const Mat3_Of<T>& a, const Mat3_Of<T>& b) {
    Mat3_Of<T> r{};
    for (size_t i = 0; i < 3; ++i)
        for (size_t j = 0; j < 3; ++j) r[i][j] = a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j];
    return r;
}
// The rotation Rz(z) Ry(y) Rx(x) of Euler angles in radians (rows of columns).
template <class T> Mat3_Of<T> mat3_from_euler(const Vec3_Of<T>& radians) {
    const T cx = std::cos(radians[0]), sx = std::sin(radians[0]), cy = std::cos(radians[1]), sy = std::sin(radians[1]),
            cz = std::cos(radians[2]), sz = std::sin(radians[2]);
    const Mat3_Of<T> rx = {{{1, 0, 0}, {0, cx, -sx}, {0, sx, cx}}};
    const Mat3_Of<T> ry = {{{cy, 0, sy}, {0, 1, 0}, {-sy, 0, cy}}};
    const Mat3_Of<T> rz = {{{cz, -sz, 0}, {sz, cz, 0}, {0, 0, 1}}};
    return mat3_mul(rz, mat3_mul(ry, rx));
}
// The Euler angles (x, y, z) in radians of a rotation matrix (rows of
// columns), the inverse of mat3_from_euler; y within [-pi/2, pi/2].
template <class T> Vec3_Of<T> mat3_to_euler(const Mat3_Of<T>& p) {
    const T z = std::atan2(p[1][0], p[0][0]);
    const T y = std::atan2(-p[2][0], std::sqrt(p[2][1] * p[2][1] + p[2][2] * p[2][2]));
    const T sz = std::sin(z), cz = std::cos(z);
    const T x = std::atan2(sz * p[0][2] - cz * p[1][2], cz * p[1][1] - sz * p[0][1]);
    return {x, y, z};
}

// The azimuth and elevation in degrees of an aim from `from` towards `to`,
// as the lights' direction angles hold them.
template <class T> Vec2_Of<T> aim_angles_degrees(const Vec3_Of<T>& from, const Vec3_Of<T>& to) {
    constexpr T deg = T(180) / std::numbers::pi_v<T>;
    const T dx = to[0] - from[0], dy = to[1] - from[1], dz = to[2] - from[2];
    return {-std::atan2(dy, dx) * deg - T(90), -std::atan2(dz, std::sqrt(dx * dx + dy * dy)) * deg};
}

// The inverse of a 3x3 matrix (rows of columns) as its adjugate over its
// determinant; false, and *inv untouched, when the determinant is 0 or not
// finite.
template <class T> bool mat3_inverse(const Mat3_Of<T>& a, Mat3_Of<T>* inv) {
    const T c00 = a[1][1] * a[2][2] - a[1][2] * a[2][1];
    const T c01 = a[1][2] * a[2][0] - a[1][0] * a[2][2];
    const T c02 = a[1][0] * a[2][1] - a[1][1] * a[2][0];
    const T det = a[0][0] * c00 + a[0][1] * c01 + a[0][2] * c02;
    if (!(std::abs(det) > 0) || !std::isfinite(det)) return false;
    const T k = T(1) / det;
    (*inv)[0] = {c00 * k, (a[0][2] * a[2][1] - a[0][1] * a[2][2]) * k, (a[0][1] * a[1][2] - a[0][2] * a[1][1]) * k};
    (*inv)[1] = {c01 * k, (a[0][0] * a[2][2] - a[0][2] * a[2][0]) * k, (a[0][2] * a[1][0] - a[0][0] * a[1][2]) * k};
    (*inv)[2] = {c02 * k, (a[0][1] * a[2][0] - a[0][0] * a[2][1]) * k, (a[0][0] * a[1][1] - a[0][1] * a[1][0]) * k};
    return true;
}

// ---------------------------------------------------------------------------
// 4x4 matrices (column-major)

template <class T> constexpr Mat4_Of<T> mat4_identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
// The product a * b (b applied first).
template <class T> Mat4_Of<T> mat4_mul(const Mat4_Of<T>& a, const Mat4_Of<T>& b) {
    Mat4_Of<T> r;
    for (size_t col = 0; col < 4; col++)
        for (size_t row = 0; row < 4; row++) {
            T s = 0;
            for (size_t k = 0; k < 4; k++) s += a[k * 4 + row] * b[col * 4 + k];
            r[col * 4 + row] = s;
        }
    return r;
}
// Rows and columns exchanged.
template <class T> Mat4_Of<T> mat4_transpose(const Mat4_Of<T>& m) {
    Mat4_Of<T> t;
    for (size_t col = 0; col < 4; col++)
        for (size_t row = 0; row < 4; row++) t[row * 4 + col] = m[col * 4 + row];
    return t;
}
// The inverse of a 4x4 matrix by cofactors; false, and the identity, when the
// determinant is 0 (or not a number).
template <class T> bool mat4_inverse(const Mat4_Of<T>& m, Mat4_Of<T>* out) {
    Mat4_Of<T> inv;
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
              m[8] * m[2] * m[5];
    const T det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (!(std::fabs(det) > 0)) {
        *out = mat4_identity<T>();
        return false;
    }
    for (T& v : inv) v /= det;
    *out = inv;
    return true;
}
// The first three components of a column.
template <class T> Vec3_Of<T> mat4_column3(const Mat4_Of<T>& m, int column) {
    const size_t c = size_t(column) * 4;
    return {m[c], m[c + 1], m[c + 2]};
}

// ---------------------------------------------------------------------------
// Saturating conversions

// Truncation toward zero; values beyond the integer's range give its bound,
// the infinities too, and NaN gives 0 (never the undefined conversion).
int32_t truncate_to_i32(double value);
int64_t truncate_to_i64(double value);
// Rounding half away from zero, saturating the same way.
int32_t round_to_i32(double value);
int64_t round_to_i64(double value);

}  // namespace base
