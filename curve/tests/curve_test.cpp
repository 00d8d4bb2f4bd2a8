#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "curve/curve.h"
#include "base/hash.h"
#include "kse/kse.h"

using curve::Key;
using curve::Key_Array;
using curve::Tangent_Handle_Type;
using curve::Tangent_Mode;

namespace {

// Owns a key array for one test.
struct Keys {
    Key_Array a{base::heap_allocator()};
    ~Keys() {
        curve::clear_keys_array(a);
        curve::delete_keys_array(a);
    }
    Key& operator[](size_t i) { return *a[i]; }
};

Key make_key(double position, double value, Tangent_Mode right_mode, Tangent_Handle_Type type = Tangent_Handle_Type::Free,
             double rdt = 0, double rdv = 0, double ldt = 0, double ldv = 0) {
    Key k{};
    k.position = position;
    k.value = value;
    k.handle_type = type;
    k.tangents[0] = {right_mode, ldt, ldv};
    k.tangents[1] = {right_mode, rdt, rdv};
    return k;
}

void expect_tangent(const curve::Tangent& t, Tangent_Mode mode, double dt, double dv, const std::string& what) {
    EXPECT_EQ(t.mode, mode) << what;
    EXPECT_NEAR(t.delta_time, dt, 1e-12) << what;
    EXPECT_NEAR(t.delta_value, dv, 1e-12) << what;
}

// Field by field: padding is not data.
void expect_same_key(const Key& a, const Key& b, const std::string& what) {
    EXPECT_EQ(a.position, b.position) << what;
    EXPECT_EQ(a.value, b.value) << what;
    EXPECT_EQ(a.handle_type, b.handle_type) << what;
    for (int t = 0; t < 2; ++t) {
        EXPECT_EQ(a.tangents[t].mode, b.tangents[t].mode) << what;
        EXPECT_EQ(a.tangents[t].delta_time, b.tangents[t].delta_time) << what;
        EXPECT_EQ(a.tangents[t].delta_value, b.tangents[t].delta_value) << what;
    }
}

}  // namespace

TEST(CurveKeys, AddKeyToArray) {
    Keys k;
    Key* first = curve::add_key_to_array(k.a, 0.5, 2.0, false);
    ASSERT_EQ(k.a.size(), 1u);
    EXPECT_EQ(first, k.a[0]);
    EXPECT_EQ(first->handle_type, Tangent_Handle_Type::Auto_Clamped);
    expect_tangent(first->tangents[0], Tangent_Mode::Bezier, -3, 0, "first left");
    expect_tangent(first->tangents[1], Tangent_Mode::Bezier, 3, 0, "first right");

    // The new key takes the reference key's modes crosswise.
    first->tangents[0].mode = Tangent_Mode::Smooth;
    first->tangents[1].mode = Tangent_Mode::Linear;
    Key* after = curve::add_key_to_array(k.a, 1.5, 0.0, false);
    EXPECT_EQ(after->tangents[0].mode, Tangent_Mode::Linear);
    EXPECT_EQ(after->tangents[1].mode, Tangent_Mode::Smooth);
    // A key before all others takes the first key's modes.
    Key* before = curve::add_key_to_array(k.a, 0.0, 1.0, false);
    EXPECT_EQ(before->tangents[0].mode, Tangent_Mode::Linear);
    EXPECT_EQ(before->tangents[1].mode, Tangent_Mode::Smooth);
    ASSERT_EQ(k.a.size(), 3u);
    EXPECT_EQ(k.a[0], before);
    EXPECT_EQ(k.a[1], first);
    EXPECT_EQ(k.a[2], after);
    // End keys get flat handles of half their distance to the neighbour.
    expect_tangent(before->tangents[1], Tangent_Mode::Smooth, 0.25, 0, "start right");
    expect_tangent(after->tangents[0], Tangent_Mode::Linear, -0.5, 0, "end left");

    Key* c = curve::add_key_to_array(k.a, 0.7, 0.0, true);
    EXPECT_EQ(c->tangents[0].mode, Tangent_Mode::Constant);
    EXPECT_EQ(c->tangents[1].mode, Tangent_Mode::Constant);

    // A key at the position of another keeps both.
    curve::add_key_to_array(k.a, 0.5, 9.0, false);
    EXPECT_EQ(k.a.size(), 5u);
    for (size_t i = 0; i + 1 < k.a.size(); ++i) EXPECT_LE(k[i].position, k[i + 1].position);
    for (size_t i = 0; i < k.a.size(); ++i) {
        EXPECT_TRUE(std::isfinite(k[i].tangents[0].delta_value));
        EXPECT_TRUE(std::isfinite(k[i].tangents[1].delta_value));
    }

    EXPECT_TRUE(curve::remove_key_from_array(k.a, first));
    EXPECT_EQ(k.a.size(), 4u);
    EXPECT_EQ(k.a[0], before);
    Key stranger{};
    EXPECT_FALSE(curve::remove_key_from_array(k.a, &stranger));
    curve::clear_keys_array(k.a);
    EXPECT_TRUE(k.a.empty());
}

TEST(CurveEval, SimpleSegments) {
    Keys k;
    curve::append_key(k.a, make_key(0, 1, Tangent_Mode::Linear));
    curve::append_key(k.a, make_key(1, 3, Tangent_Mode::Linear));
    curve::append_key(k.a, make_key(2, -1, Tangent_Mode::Linear));
    curve::append_key(k.a, make_key(3, 5, Tangent_Mode::Linear));
    struct Case {
        Tangent_Mode mode;
        size_t index;
        double x;
        double expected;
    };
    auto smooth = [](double y0, double y1, double y2, double y3, double x) {
        double a = y3 - y2 - y0 + y1;
        return a * x * x * x + (y0 - y1 - a) * x * x + (y2 - y0) * x + y1;
    };
    const Case cases[] = {
        {Tangent_Mode::Linear, 0, 0.25, 1.5},
        {Tangent_Mode::Linear, 1, 1.0, -1},
        {Tangent_Mode::Constant, 1, 0.99, 3},
        {static_cast<Tangent_Mode>(7), 1, 0.5, 3},
        {Tangent_Mode::Smooth, 0, 0.3, smooth(1, 1, 3, -1, 0.3)},   // no key before: y0 = A
        {Tangent_Mode::Smooth, 1, 0.6, smooth(1, 3, -1, 5, 0.6)},
        {Tangent_Mode::Smooth, 2, 0.4, smooth(3, -1, 5, 5, 0.4)},   // no key after: y3 = B
        {Tangent_Mode::Smooth, 1, 0.0, 3},
        {Tangent_Mode::Smooth, 1, 1.0, -1},
    };
    for (const Case& c : cases) {
        k[c.index].tangents[1].mode = c.mode;
        // Only the right mode of the left key decides.
        k[c.index].tangents[0].mode = Tangent_Mode::Constant;
        EXPECT_NEAR(curve::interpolate_segment(k.a, c.index, c.x), c.expected, 1e-12)
            << int(c.mode) << " " << c.index << " " << c.x;
        k[c.index].tangents[1].mode = Tangent_Mode::Linear;
    }
}

TEST(CurveEval, BezierAgainstParametricForm) {
    // Handles at a third of the segment make position linear in s, so the
    // value is the smoothstep 3x² − 2x³.
    {
        Keys k;
        curve::append_key(k.a, make_key(0, 0, Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 1.0 / 3, 0));
        curve::append_key(k.a, make_key(1, 1, Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 0, 0, -1.0 / 3, 0));
        for (double x : {0.01, 0.1, 0.3, 0.5, 0.77, 0.99})
            EXPECT_NEAR(curve::interpolate_segment(k.a, 0, x), 3 * x * x - 2 * x * x * x, 1e-9) << x;
    }
    // Handles of length 3 on a unit segment are limited to length 1 each:
    // P1 = (1, 0), P2 = (0, 1); position 3s − 6s² + 4s³ is flat at s = 0.5
    // (a triple root of position − 0.5), where the discriminant is tiny for
    // a whole range of positions; value 3s² − 2s³.
    {
        Keys k;
        curve::append_key(k.a, make_key(0, 0, Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 3, 0));
        curve::append_key(k.a, make_key(1, 1, Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 0, 0, -3, 0));
        for (double s : {0.05, 0.2, 0.4, 0.45, 0.5, 0.52, 0.6, 0.9}) {
            double x = 3 * s - 6 * s * s + 4 * s * s * s;
            EXPECT_NEAR(curve::interpolate_segment(k.a, 0, x), 3 * s * s - 2 * s * s * s, 1e-5) << s;
        }
    }
    // A general segment on [2, 5] with tilted handles, solved by bisection.
    {
        const double A[2] = {2, 1}, P1[2] = {2.8, 3}, P2[2] = {3.5, -2}, B[2] = {5, 0.5};
        Keys k;
        curve::append_key(k.a, make_key(A[0], A[1], Tangent_Mode::Bezier, Tangent_Handle_Type::Free, P1[0] - A[0], P1[1] - A[1]));
        curve::append_key(k.a, make_key(B[0], B[1], Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 0, 0, P2[0] - B[0], P2[1] - B[1]));
        auto bez = [](const double* p0, const double* p1, const double* p2, const double* p3, int c, double s) {
            double u = 1 - s;
            return u * u * u * p0[c] + 3 * u * u * s * p1[c] + 3 * u * s * s * p2[c] + s * s * s * p3[c];
        };
        for (double x : {0.05, 0.3, 0.5, 0.8, 0.95}) {
            double t = 2 + 3 * x, lo = 0, hi = 1;
            for (int i = 0; i < 200; ++i) {
                double mid = (lo + hi) / 2;
                (bez(A, P1, P2, B, 0, mid) < t ? lo : hi) = mid;
            }
            EXPECT_NEAR(curve::interpolate_segment(k.a, 0, x), bez(A, P1, P2, B, 1, lo), 1e-6) << x;
        }
    }
}

// Random segments whose handles keep position monotone in s, checked
// against bisection on the parametric form.
TEST(CurveEval, BezierRandomMonotoneSegments) {
    uint64_t state = 0x9e3779b97f4a7c15ull;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return double(state >> 11) / double(1ull << 53);
    };
    for (int n = 0; n < 300; ++n) {
        const double ax = next() * 10 - 5, d = 0.01 + next() * 5;
        const double A[2] = {ax, next() * 4 - 2};
        const double B[2] = {ax + d, next() * 4 - 2};
        const double P1[2] = {A[0] + next() * d / 3, A[1] + next() * 6 - 3};
        const double P2[2] = {B[0] - next() * d / 3, B[1] + next() * 6 - 3};
        Keys k;
        curve::append_key(k.a, make_key(A[0], A[1], Tangent_Mode::Bezier, Tangent_Handle_Type::Free, P1[0] - A[0], P1[1] - A[1]));
        curve::append_key(k.a, make_key(B[0], B[1], Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 0, 0, P2[0] - B[0], P2[1] - B[1]));
        auto bez = [&](int c, double s) {
            double u = 1 - s;
            return u * u * u * A[c] + 3 * u * u * s * P1[c] + 3 * u * s * s * P2[c] + s * s * s * B[c];
        };
        for (double x : {0.1, 0.5, 0.9}) {
            const double t = (1 - x) * A[0] + x * B[0];
            double lo = 0, hi = 1;
            for (int i = 0; i < 200; ++i) {
                double mid = (lo + hi) / 2;
                (bez(0, mid) < t ? lo : hi) = mid;
            }
            EXPECT_NEAR(curve::interpolate_segment(k.a, 0, x), bez(1, lo), 1e-5) << n << " " << x;
        }
    }
}

TEST(CurveEval, BezierDegenerateSegments) {
    struct Case {
        const char* name;
        Key a, b;
        double x;
        double expected;
    };
    const Case cases[] = {
        {"shorter than 0.001", make_key(1, 4, Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 1, 1),
         make_key(1.0005, 8, Tangent_Mode::Bezier), 0.5, 4},
        {"near the left key", make_key(0, 4, Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 0.3, 1),
         make_key(1, 8, Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 0, 0, -0.3, 0), 0.0005, 4},
        {"near the right key", make_key(0, 4, Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 0.3, 1),
         make_key(1, 8, Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 0, 0, -0.3, 0), 0.9995, 8},
        // Equal values and flat facing handles: a straight line (here flat),
        // whatever the handle lengths.
        {"flat", make_key(0, 2, Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 0.9, 0),
         make_key(1, 2, Tangent_Mode::Bezier, Tangent_Handle_Type::Free, 0, 0, -0.05, 0), 0.37, 2},
    };
    for (const Case& c : cases) {
        Keys k;
        curve::append_key(k.a, c.a);
        curve::append_key(k.a, c.b);
        EXPECT_DOUBLE_EQ(curve::interpolate_segment(k.a, 0, c.x), c.expected) << c.name;
    }
}

TEST(CurveTangents, AutoRules) {
    struct Case {
        Tangent_Handle_Type type;
        double p[3], v[3];
    };
    const Case cases[] = {
        {Tangent_Handle_Type::Auto_Clamped, {0, 1, 2}, {0, 1, 0}},
        {Tangent_Handle_Type::Auto_Clamped, {0, 0.2, 2}, {1, 0, 3}},
        {Tangent_Handle_Type::Auto_Vectored, {0, 0.2, 2}, {1, 0, 3}},
        {Tangent_Handle_Type::Auto_Clamped, {0, 10, 20}, {0, 5, 8}},    // handles capped at 3
        {Tangent_Handle_Type::Auto_Vectored, {0, 10, 20}, {0, 5, 8}},
        {Tangent_Handle_Type::Auto_Clamped, {1, 1.0002, 1.0004}, {0, 1, 2}},   // span floor 0.001
    };
    for (const Case& c : cases) {
        Keys k;
        for (int i = 0; i < 3; ++i) curve::append_key(k.a, make_key(c.p[i], c.v[i], Tangent_Mode::Bezier, c.type));
        curve::update_auto_tangents(k.a);
        // End keys.
        double h0 = std::min((c.p[1] - c.p[0]) * 0.5, 3.0), h2 = std::min((c.p[2] - c.p[1]) * 0.5, 3.0);
        expect_tangent(k[0].tangents[0], Tangent_Mode::Bezier, -h0, 0, "first left");
        expect_tangent(k[0].tangents[1], Tangent_Mode::Bezier, h0, 0, "first right");
        expect_tangent(k[2].tangents[0], Tangent_Mode::Bezier, -h2, 0, "last left");
        expect_tangent(k[2].tangents[1], Tangent_Mode::Bezier, h2, 0, "last right");
        // Interior key.
        double span = std::max(std::fabs(c.p[2] - c.p[0]) * 0.5, 0.001);
        double wl = std::sqrt(std::min(std::fabs(c.p[0] - c.p[1]) / span, 1.0));
        double wr = std::sqrt(std::min(std::fabs(c.p[1] - c.p[2]) / span, 1.0));
        double hl = std::min(span * 0.5 * wl, 3.0), hr = std::min(span * 0.5 * wr, 3.0);
        double lv = (c.v[0] - c.v[1]) * 0.5 * wl, rv = (c.v[2] - c.v[1]) * 0.5 * wr;
        if (c.type == Tangent_Handle_Type::Auto_Clamped) {
            double m = (rv / hr - lv / hl) * 0.5;
            lv = -hl * m;
            rv = hr * m;
            // Both handles on one line through the key.
            EXPECT_NEAR(k[1].tangents[0].delta_value / k[1].tangents[0].delta_time,
                        k[1].tangents[1].delta_value / k[1].tangents[1].delta_time, 1e-9);
        }
        expect_tangent(k[1].tangents[0], Tangent_Mode::Bezier, -hl, lv, "interior left");
        expect_tangent(k[1].tangents[1], Tangent_Mode::Bezier, hr, rv, "interior right");
    }
}

TEST(CurveTangents, LeavesOthersAlone) {
    Keys k;
    curve::append_key(k.a, make_key(0, 0, Tangent_Mode::Linear, Tangent_Handle_Type::Auto_Clamped, 7, 7, -7, 7));
    curve::update_auto_tangents(k.a);   // a single key is unchanged
    expect_tangent(k[0].tangents[1], Tangent_Mode::Linear, 7, 7, "single");
    curve::append_key(k.a, make_key(1, 1, Tangent_Mode::Smooth, Tangent_Handle_Type::Free, 0.1, 0.2, -0.3, 0.4));
    curve::append_key(k.a, make_key(2, 0, Tangent_Mode::Constant, Tangent_Handle_Type::Aligned, 0.1, 0.2, -0.3, 0.4));
    curve::update_auto_tangents(k.a);
    expect_tangent(k[0].tangents[1], Tangent_Mode::Linear, 0.5, 0, "auto, mode kept");
    expect_tangent(k[1].tangents[1], Tangent_Mode::Smooth, 0.1, 0.2, "free");
    expect_tangent(k[2].tangents[0], Tangent_Mode::Constant, -0.3, 0.4, "aligned");
}

TEST(CurveTangents, CoincidentKeysStayFinite) {
    // An interior key on top of its neighbour has a zero-length handle; its
    // handles must not become NaN.
    for (auto type : {Tangent_Handle_Type::Auto_Clamped, Tangent_Handle_Type::Auto_Vectored}) {
        Keys k;
        curve::append_key(k.a, make_key(0, 0, Tangent_Mode::Bezier, type));
        curve::append_key(k.a, make_key(0, 1, Tangent_Mode::Bezier, type));
        curve::append_key(k.a, make_key(1, 2, Tangent_Mode::Bezier, type));
        curve::update_auto_tangents(k.a);
        for (size_t i = 0; i < 3; ++i)
            for (int t = 0; t < 2; ++t) {
                EXPECT_TRUE(std::isfinite(k[i].tangents[t].delta_time));
                EXPECT_TRUE(std::isfinite(k[i].tangents[t].delta_value));
            }
        EXPECT_TRUE(std::isfinite(curve::sample_keys(k.a, 0.5, curve::Key_Loop_Mode::None, 0)));
    }
}

TEST(CurveSample, LoopModesAndSnap) {
    using M = curve::Key_Loop_Mode;
    // Linear keys whose value equals their position show where a time lands.
    Keys ramp;
    curve::append_key(ramp.a, make_key(0, 0, Tangent_Mode::Linear));
    curve::append_key(ramp.a, make_key(2, 2, Tangent_Mode::Linear));
    Keys single;
    curve::append_key(single.a, make_key(1, 7, Tangent_Mode::Linear));
    Keys stacked;
    curve::append_key(stacked.a, make_key(1, 3, Tangent_Mode::Linear));
    curve::append_key(stacked.a, make_key(1, 4, Tangent_Mode::Linear));
    Keys steps;
    curve::append_key(steps.a, make_key(0, 10, Tangent_Mode::Constant));
    curve::append_key(steps.a, make_key(1, 20, Tangent_Mode::Constant));
    curve::append_key(steps.a, make_key(2, 30, Tangent_Mode::Constant));
    struct Case {
        const char* name;
        Keys* keys;
        double time;
        M mode;
        double snap;
        double expected;
    };
    const Case cases[] = {
        {"single none", &single, -5, M::None, 0, 7},
        {"single loop", &single, 50, M::Loop, 0, 7},
        {"single ping-pong", &single, 3, M::Ping_Pong, 0, 7},
        {"before first, loop", &ramp, -1, M::Loop, 0, 0},
        {"before first, ping-pong", &ramp, -3, M::Ping_Pong, 0, 0},
        {"inside", &ramp, 0.5, M::None, 0, 0.5},
        {"past last, none", &ramp, 5, M::None, 0, 2},
        {"past last, unknown mode", &ramp, 5, static_cast<M>(9), 0, 2},
        {"loop 5 -> 1", &ramp, 5, M::Loop, 0, 1},
        {"loop 2.5 -> 0.5", &ramp, 2.5, M::Loop, 0, 0.5},
        {"ping-pong 3 -> 1", &ramp, 3, M::Ping_Pong, 0, 1},
        {"ping-pong 4 -> 0", &ramp, 4, M::Ping_Pong, 0, 0},
        {"ping-pong 2.5 -> 1.5", &ramp, 2.5, M::Ping_Pong, 0, 1.5},
        {"ping-pong 5.5 -> 1.5", &ramp, 5.5, M::Ping_Pong, 0, 1.5},
        {"stacked loop", &stacked, 1, M::Loop, 0, 4},
        {"stacked ping-pong", &stacked, 7, M::Ping_Pong, 0, 4},
        {"stacked none", &stacked, 1, M::None, 0, 4},
        {"key at the time", &steps, 1, M::None, 0, 20},
        {"just before a key", &steps, 0.999, M::None, 0, 10},
        {"within snap", &steps, 0.999, M::None, 0.01, 20},
        {"outside snap", &steps, 0.9, M::None, 0.01, 10},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(curve::sample_keys(c.keys->a, c.time, c.mode, c.snap), c.expected, 1e-12) << c.name;
}

TEST(CurvePresets, EveryPreset) {
    using P = curve::Curve_Preset;
    using T = Tangent_Handle_Type;
    struct K {
        double p, v;
        T type;
        double ldt, ldv, rdt, rdv;
    };
    struct Case {
        P preset;
        Tangent_Mode mode;
        std::vector<K> keys;
    };
    const T AC = T::Auto_Clamped, FR = T::Free;
    const Tangent_Mode BZ = Tangent_Mode::Bezier, LN = Tangent_Mode::Linear;
    const std::vector<Case> cases = {
        {P::All_on, BZ, {{0, 1, AC, -0.5, 0, 0.5, 0}, {1, 1, AC, -0.5, 0, 0.5, 0}}},
        {P::All_off, BZ, {{0, 0, AC, -0.5, 0, 0.5, 0}, {1, 0, AC, -0.5, 0, 0.5, 0}}},
        {P::All_halfway, BZ, {{0, 0.5, AC, -0.5, 0, 0.5, 0}, {1, 0.5, AC, -0.5, 0, 0.5, 0}}},
        {P::Ramp_up, LN, {{0, 0, FR, -3, 0, 0.25, 0}, {1, 1, FR, -0.25, 0, 0.5, 0}}},
        {P::Ramp_up_smooth, BZ, {{0, 0, FR, -3, 0, 0.25, 0}, {1, 1, FR, -0.25, 0, 0.5, 0}}},
        {P::Ramp_down, LN, {{0, 1, FR, -3, 0, 0.25, 0}, {1, 0, FR, -0.25, 0, 0.5, 0}}},
        {P::Ramp_down_smooth, BZ, {{0, 1, FR, -3, 0, 0.25, 0}, {1, 0, FR, -0.25, 0, 0.5, 0}}},
        {P::Ramp_up_down, LN,
         {{0, 0, FR, -3, 0, 0.25, 0}, {0.5, 1, FR, -0.25, -0.5, 0.25, 0}, {1, 0, FR, -0.25, 0, 0.25, 0}}},
        {P::Ramp_up_down_smooth, BZ,
         {{0, 0, FR, -3, 0, 0.25, 0}, {0.5, 1, FR, -0.25, 0, 0.25, 0}, {1, 0, FR, -0.25, 0, 0.25, 0}}},
        {P::Ramp_down_up, LN,
         {{0, 1, FR, -3, 0, 0.25, 0}, {0.5, 0, FR, -0.25, 0, 0.25, 0}, {1, 1, FR, -0.25, 0, 0.25, 0}}},
        {P::Ramp_down_up_smooth, BZ,
         {{0, 1, FR, -3, 0, 0.25, 0}, {0.5, 0, FR, -0.25, 0, 0.25, 0}, {1, 1, FR, -0.25, 0, 0.25, 0}}},
        {P::Ramp_up_short_left, BZ, {{0, 0, AC, -0.125, 0, 0.125, 0}, {0.25, 1, AC, -0.125, 0, 0.125, 0}}},
        {P::Ramp_down_short_left, BZ, {{0, 1, AC, -0.125, 0, 0.125, 0}, {0.25, 0, AC, -0.125, 0, 0.125, 0}}},
        {P::Ramp_up_short_right, BZ, {{0.75, 0, AC, -0.125, 0, 0.125, 0}, {1, 1, AC, -0.125, 0, 0.125, 0}}},
        {P::Ramp_down_short_right, BZ, {{0.75, 1, AC, -0.125, 0, 0.125, 0}, {1, 0, AC, -0.125, 0, 0.125, 0}}},
        {P::Ramp_up_short_middle, BZ, {{0.375, 0, AC, -0.125, 0, 0.125, 0}, {0.625, 1, AC, -0.125, 0, 0.125, 0}}},
        {P::Ramp_down_short_middle, BZ, {{0.375, 1, AC, -0.125, 0, 0.125, 0}, {0.625, 0, AC, -0.125, 0, 0.125, 0}}},
        {P::Ramp_slow_rising, BZ, {{0, 0, FR, -3, 0, 0.5, 0}, {1, 1, FR, 0, -0.5, 0.5, 0}}},
        {P::Ramp_fast_rising, BZ, {{0, 0, FR, -3, 0, 0, 0.5}, {1, 1, FR, -0.5, 0, 0.5, 0}}},
    };
    ASSERT_EQ(cases.size(), 19u);
    for (const Case& c : cases) {
        Keys k;
        curve::add_key_to_array(k.a, 0.3, 0.3, false);   // replaced
        curve::apply_preset(k.a, c.preset);
        const std::string name = "preset " + std::to_string(int(c.preset));
        ASSERT_EQ(k.a.size(), c.keys.size()) << name;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            const K& e = c.keys[i];
            const std::string what = name + " key " + std::to_string(i);
            EXPECT_EQ(k[i].position, e.p) << what;
            EXPECT_EQ(k[i].value, e.v) << what;
            EXPECT_EQ(k[i].handle_type, e.type) << what;
            expect_tangent(k[i].tangents[0], c.mode, e.ldt, e.ldv, what + " left");
            expect_tangent(k[i].tangents[1], c.mode, e.rdt, e.rdv, what + " right");
        }
    }
    Keys k;
    curve::apply_preset(k.a, P::All_on);
    curve::apply_preset(k.a, static_cast<P>(19));
    EXPECT_TRUE(k.a.empty());
}

TEST(CurvePresets, RampsRiseAndFall) {
    // The ramps reach their end values and pass the middle.
    Keys k;
    curve::apply_preset(k.a, curve::Curve_Preset::Ramp_up);
    EXPECT_NEAR(curve::sample_keys(k.a, 0.25, curve::Key_Loop_Mode::None, 0), 0.25, 1e-12);
    curve::apply_preset(k.a, curve::Curve_Preset::Ramp_up_down);
    EXPECT_NEAR(curve::sample_keys(k.a, 0.75, curve::Key_Loop_Mode::None, 0), 0.5, 1e-12);
    curve::apply_preset(k.a, curve::Curve_Preset::Ramp_up_smooth);
    double mid = curve::sample_keys(k.a, 0.5, curve::Key_Loop_Mode::None, 0);
    EXPECT_GT(mid, 0.0);
    EXPECT_LT(mid, 1.0);
}

namespace {

std::vector<uint8_t> tagged(const Key_Array& keys) {
    kse::Writer w = kse::make_writer();
    curve::write_curve_keys(w, keys);
    std::vector<uint8_t> b(w.data.begin(), w.data.end());
    kse::destroy_writer(w);
    return b;
}

// Reads the Array marker, then the keys.
void load(const std::vector<uint8_t>& bytes, Key_Array& keys) {
    kse::Reader r = kse::make_reader(bytes.data(), bytes.size());
    kse::Value a = kse::read_value(r);
    if (!a.is(kse::Value_Kind::Array)) {
        curve::clear_keys_array(keys);
        return;
    }
    curve::load_curve_keys(r, a.level, keys);
}

}  // namespace

TEST(CurveTagged, RoundTripKeepsStoredOrder) {
    Keys k;
    curve::append_key(k.a, make_key(0.9, -2, Tangent_Mode::Smooth, Tangent_Handle_Type::Auto_Vectored, 0.1, 0.2, -0.3, 0.4));
    curve::append_key(k.a, make_key(0.1, 5, Tangent_Mode::Constant, Tangent_Handle_Type::Aligned, 1, 2, -3, 4));
    k[1].tangents[0].mode = Tangent_Mode::Linear;
    std::vector<uint8_t> bytes = tagged(k.a);
    Keys back;
    load(bytes, back.a);
    ASSERT_EQ(back.a.size(), 2u);
    for (size_t i = 0; i < 2; ++i) expect_same_key(*back.a[i], *k.a[i], "key " + std::to_string(i));
    // The tagged form starts with the array, the first key and its "value".
    const std::vector<uint8_t> head = {0x10, 0x11, 0x0E, 5, 0, 0, 0, 'v', 'a', 'l', 'u', 'e', 0x09};
    EXPECT_TRUE(std::equal(head.begin(), head.end(), bytes.begin()));
    EXPECT_EQ(bytes.back(), 0x12);
}

namespace {

// Writes one key object with the given fields written by `fields`.
std::vector<uint8_t> doc(void (*fields)(kse::Writer&)) {
    Keys good;
    curve::append_key(good.a, make_key(0.5, 1.5, Tangent_Mode::Linear, Tangent_Handle_Type::Free, 1, 1, -1, 1));
    kse::Writer w = kse::make_writer();
    kse::begin_array(w);
    // A first, well-formed key.
    kse::begin_object(w);
    kse::write_string(w, "value");
    kse::write_float(w, 1.5);
    kse::end_container(w);
    kse::begin_object(w);
    fields(w);
    kse::end_container(w);
    // A later key that is only reached when the one above loads.
    kse::begin_object(w);
    kse::write_string(w, "position");
    kse::write_float(w, 0.75);
    kse::end_container(w);
    kse::end_container(w);
    std::vector<uint8_t> b(w.data.begin(), w.data.end());
    kse::destroy_writer(w);
    return b;
}

}  // namespace

TEST(CurveTagged, MalformedFieldsStopLoading) {
    struct Case {
        const char* name;
        void (*fields)(kse::Writer&);
        size_t keys;   // keys loaded
    };
    const Case cases[] = {
        {"value as String", [](kse::Writer& w) { kse::write_string(w, "value"); kse::write_string(w, "1"); }, 1},
        {"position as Int", [](kse::Writer& w) { kse::write_string(w, "position"); kse::write_int(w, 1); }, 1},
        {"unknown handle type",
         [](kse::Writer& w) { kse::write_string(w, "handle_type"); kse::write_string(w, "auto_clamped"); }, 1},
        {"handle type as Int", [](kse::Writer& w) { kse::write_string(w, "handle_type"); kse::write_int(w, 2); }, 1},
        {"name not a text", [](kse::Writer& w) { kse::write_int(w, 3); kse::write_float(w, 1); }, 1},
        {"tangent not an object",
         [](kse::Writer& w) { kse::write_string(w, "tangent_left"); kse::write_float(w, 1); }, 1},
        {"tangent with a bad mode",
         [](kse::Writer& w) {
             kse::write_string(w, "tangent_right");
             kse::begin_object(w);
             kse::write_string(w, "mode");
             kse::write_string(w, "Cubic");
             kse::end_container(w);
         },
         1},
        {"tangent with an Int delta",
         [](kse::Writer& w) {
             kse::write_string(w, "tangent_right");
             kse::begin_object(w);
             kse::write_string(w, "delta_time");
             kse::write_int(w, 1);
             kse::end_container(w);
         },
         1},
        // Unknown names are skipped with whatever they hold.
        {"unknown nested field",
         [](kse::Writer& w) {
             kse::write_string(w, "extra");
             kse::begin_object(w);
             kse::write_string(w, "value");
             kse::write_string(w, "not a float");
             kse::begin_array(w);
             kse::end_container(w);
             kse::end_container(w);
             kse::write_string(w, "value");
             kse::write_float(w, 2);
         },
         3},
        {"End as a value completes the key", [](kse::Writer& w) { kse::write_string(w, "value"); }, 3},
        {"tangent fields",
         [](kse::Writer& w) {
             kse::write_string(w, "tangent_left");
             kse::begin_object(w);
             kse::write_string(w, "mode");
             kse::write_string(w, "Smooth");
             kse::write_string(w, "other");
             kse::write_int(w, 1);
             kse::write_string(w, "delta_value");
             kse::write_float(w, -4);
             kse::end_container(w);
             kse::write_string(w, "handle_type");
             kse::write_string(w, "Auto_Vectored");
         },
         3},
    };
    for (const Case& c : cases) {
        Keys k;
        load(doc(c.fields), k.a);
        EXPECT_EQ(k.a.size(), c.keys) << c.name;
        if (!k.a.empty()) {
            EXPECT_EQ(k[0].value, 1.5) << c.name;
        }
        if (k.a.size() == 3) {
            EXPECT_EQ(k[2].position, 0.75) << c.name;
        }
    }
    Keys k;
    load(doc([](kse::Writer& w) {
             kse::write_string(w, "tangent_left");
             kse::begin_object(w);
             kse::write_string(w, "mode");
             kse::write_string(w, "Smooth");
             kse::write_string(w, "delta_value");
             kse::write_float(w, -4);
             kse::end_container(w);
             kse::write_string(w, "handle_type");
             kse::write_string(w, "Auto_Vectored");
         }),
         k.a);
    ASSERT_EQ(k.a.size(), 3u);
    // Fields not stored stay zero: Aligned, Bezier (0, 0).
    EXPECT_EQ(k[0].handle_type, Tangent_Handle_Type::Aligned);
    expect_tangent(k[0].tangents[1], Tangent_Mode::Bezier, 0, 0, "zero");
    expect_tangent(k[1].tangents[0], Tangent_Mode::Smooth, 0, -4, "read");
    EXPECT_EQ(k[1].handle_type, Tangent_Handle_Type::Auto_Vectored);
}

TEST(CurveTagged, TruncatedDocumentsKeepWholeKeys) {
    Keys k;
    curve::apply_preset(k.a, curve::Curve_Preset::Ramp_up_down);
    std::vector<uint8_t> bytes = tagged(k.a);
    size_t last = 0;
    for (size_t n = 0; n <= bytes.size(); ++n) {
        Keys back;
        load(std::vector<uint8_t>(bytes.begin(), bytes.begin() + n), back.a);
        EXPECT_LE(back.a.size(), 3u);
        EXPECT_GE(back.a.size(), last);   // more bytes never lose keys
        last = back.a.size();
    }
    EXPECT_EQ(last, 3u);
}

TEST(CurveRaw, RecordLayout) {
    Keys k;
    curve::append_key(k.a, make_key(0.25, -1.5, Tangent_Mode::Smooth, Tangent_Handle_Type::Auto_Vectored, 0.5, 2, -0.5, 3));
    k[0].tangents[0].mode = Tangent_Mode::Constant;
    std::vector<uint8_t> b = curve::serialize_keys_to_slice(k.a);
    ASSERT_EQ(b.size(), 72u);
    auto f64 = [](double d) {
        std::vector<uint8_t> v(8);
        std::memcpy(v.data(), &d, 8);
        return v;
    };
    std::vector<uint8_t> expected = {3, 0, 0, 0, 0, 0, 0, 0};
    for (double d : {-0.5, 3.0}) for (uint8_t x : f64(d)) expected.push_back(x);
    for (uint8_t x : {1, 0, 0, 0, 0, 0, 0, 0}) expected.push_back(x);
    for (double d : {0.5, 2.0}) for (uint8_t x : f64(d)) expected.push_back(x);
    for (uint8_t x : {3, 0, 0, 0, 0, 0, 0, 0}) expected.push_back(x);
    for (double d : {-1.5, 0.25}) for (uint8_t x : f64(d)) expected.push_back(x);
    EXPECT_EQ(b, expected);

    // Round trip in stored order, a trailing partial record ignored.
    curve::append_key(k.a, make_key(0.1, 9, Tangent_Mode::Linear));
    b = curve::serialize_keys_to_slice(k.a);
    b.resize(b.size() + 30, 0xAB);
    Keys back;
    curve::add_key_to_array(back.a, 0, 0, false);   // replaced
    curve::serialize_slice_to_keys(b, back.a);
    ASSERT_EQ(back.a.size(), 2u);
    expect_same_key(*back.a[0], *k.a[0], "key 0");
    expect_same_key(*back.a[1], *k.a[1], "key 1");
    curve::serialize_slice_to_keys(std::span<const uint8_t>(b.data(), 71), back.a);
    EXPECT_TRUE(back.a.empty());
}

TEST(CurveRaw, LegacyForm) {
    auto f64s = [](std::vector<double> v) {
        std::vector<uint8_t> b(v.size() * 8);
        std::memcpy(b.data(), v.data(), b.size());
        return b;
    };
    const std::vector<uint8_t> positions = f64s({0, 0.5, 1});
    const std::vector<uint8_t> values = f64s({1, 2});   // the shorter array decides
    struct Case {
        int64_t interpolation;
        Tangent_Mode mode;
    };
    const Case cases[] = {
        {0, Tangent_Mode::Constant}, {1, Tangent_Mode::Linear}, {2, Tangent_Mode::Smooth}, {3, Tangent_Mode::Bezier},
    };
    for (const Case& c : cases) {
        Keys k;
        curve::load_legacy_keys(positions, values, c.interpolation, k.a);
        ASSERT_EQ(k.a.size(), 2u);
        EXPECT_EQ(k[1].position, 0.5);
        EXPECT_EQ(k[1].value, 2);
        EXPECT_EQ(k[0].handle_type, Tangent_Handle_Type::Auto_Clamped);
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(k[i].tangents[0].mode, c.mode) << c.interpolation;
            EXPECT_EQ(k[i].tangents[1].mode, c.mode) << c.interpolation;
        }
    }
    Keys k;
    curve::load_legacy_keys({}, values, 1, k.a);
    EXPECT_TRUE(k.a.empty());
}

TEST(CurveSamples, TableRule) {
    Keys k;
    const double at = 51.0 / 255.0;
    curve::append_key(k.a, make_key(0.1, 5, Tangent_Mode::Constant));
    curve::append_key(k.a, make_key(at, 6, Tangent_Mode::Linear));
    curve::append_key(k.a, make_key(0.9, 8, Tangent_Mode::Linear));
    float s[curve::CURVE_SAMPLE_COUNT];
    curve::sample_curve_values(k.a, s);
    EXPECT_EQ(s[0], 5.0f);      // before the first key
    EXPECT_EQ(s[255], 8.0f);    // after the last
    // At an interior key the Constant segment before it gives its left value;
    // sampling the keys gives the key's own value there.
    EXPECT_EQ(s[51], 5.0f);
    EXPECT_EQ(curve::sample_keys(k.a, at, curve::Key_Loop_Mode::None, 0), 6.0);
    for (int i = 52; i < 229; ++i) {
        double t = i / 255.0;
        EXPECT_FLOAT_EQ(s[i], float(6 + 2 * (t - at) / (0.9 - at))) << i;
    }
    Keys none;
    curve::sample_curve_values(none.a, s);
    EXPECT_EQ(s[100], 0.0f);
    Keys one;
    curve::append_key(one.a, make_key(0.5, 3, Tangent_Mode::Linear));
    curve::sample_curve_values(one.a, s);
    EXPECT_EQ(s[0], 3.0f);
    EXPECT_EQ(s[255], 3.0f);
}

TEST(CurveSamples, RecomputedOnlyWhenKeysChange) {
    Keys k;
    curve::apply_preset(k.a, curve::Curve_Preset::Ramp_up);
    uint64_t hash = 0;
    float s[curve::CURVE_SAMPLE_COUNT] = {};
    EXPECT_TRUE(curve::update_curve_values(k.a, &hash, s));
    EXPECT_EQ(hash, curve::keys_hash(k.a));
    EXPECT_FLOAT_EQ(s[128], float(128 / 255.0));
    EXPECT_FALSE(curve::update_curve_values(k.a, &hash, s));
    k[1].value = 2;
    EXPECT_TRUE(curve::update_curve_values(k.a, &hash, s));
    EXPECT_FLOAT_EQ(s[255], 2.0f);
    // The hash is FNV-1a over the raw records.
    std::vector<uint8_t> raw = curve::serialize_keys_to_slice(k.a);
    EXPECT_EQ(hash, base::fnv1a_64(raw.data(), raw.size()));
}

namespace {

struct Entries {
    std::vector<std::pair<std::string, kse::Value>> list;
};

curve::Metadata_Lookup lookup_of(Entries* e) {
    curve::Metadata_Lookup l;
    l.udata = e;
    l.find = [](void* u, std::string_view key, kse::Value* out) {
        for (auto& [name, value] : static_cast<Entries*>(u)->list)
            if (name == key) {
                *out = value;
                return true;
            }
        return false;
    };
    return l;
}

}  // namespace

TEST(CurveRaw, NodeCurveMetadata) {
    Keys stored;
    curve::apply_preset(stored.a, curve::Curve_Preset::Ramp_fast_rising);
    const std::vector<uint8_t> raw = curve::serialize_keys_to_slice(stored.a);
    double pos[2] = {0.2, 0.8}, val[3] = {1, 0, 5};
    EXPECT_EQ(curve::curvedata_entry_name(12), "curvedata_keys_ver_12");
    struct Case {
        const char* name;
        Entries entries;
        size_t keys;        // resulting key count
        double first_value;
    };
    std::vector<Case> cases;
    cases.push_back({"records", {{{"curvedata_keys_version", kse::Value::integer(1)},
                                  {"curvedata_keys_ver_1", kse::Value::bytes(raw.data(), raw.size())}}}, 2, 0});
    cases.push_back({"version without records keeps the preset", {{{"curvedata_keys_version", kse::Value::integer(7)}}}, 3, 0});
    cases.push_back({"records of another curve", {{{"curvedata_keys_version", kse::Value::integer(1)},
                                                   {"curvedata_keys_ver_0", kse::Value::bytes(raw.data(), raw.size())}}}, 3, 0});
    cases.push_back({"legacy", {{{"curvedata_key_positions_1", kse::Value::bytes(pos, sizeof pos)},
                                 {"curvedata_key_values_1", kse::Value::bytes(val, sizeof val)},
                                 {"curve_data_interpolation_1", kse::Value::integer(1)}}}, 2, 1});
    cases.push_back({"legacy, nothing stored", {}, 0, 0});
    for (Case& c : cases) {
        Keys k;
        curve::apply_preset(k.a, curve::Curve_Preset::Ramp_up_down);
        curve::read_curvedata_metadata(lookup_of(&c.entries), 1, k.a);
        ASSERT_EQ(k.a.size(), c.keys) << c.name;
        if (c.keys) {
            EXPECT_EQ(k[0].value, c.first_value) << c.name;
        }
    }
    Entries legacy{{{"curvedata_key_positions_1", kse::Value::bytes(pos, sizeof pos)},
                    {"curvedata_key_values_1", kse::Value::bytes(val, sizeof val)},
                    {"curve_data_interpolation_1", kse::Value::integer(1)}}};
    Keys k;
    curve::read_curvedata_metadata(lookup_of(&legacy), 1, k.a);
    ASSERT_EQ(k.a.size(), 2u);
    EXPECT_EQ(k[1].tangents[1].mode, Tangent_Mode::Linear);
    EXPECT_EQ(k[1].position, 0.8);
}
