// The value curve's resampling for every interpolation, and the widget
// driven frame by frame: empty arrays become the identity line, a press on
// the area adds a point that the same press drags, a double click removes
// a point but never the last, the menu's reset and flips.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "kui/layout.h"
#include "kui/tests/text_fixture.h"
#include "kui/value_curve/main.h"

namespace {

namespace vc = kui_value_curve;
using curve::Curve_Interpolation;

vc::Values values(std::initializer_list<double> v) { return vc::Values(v); }

// The sample value (0..1) at u = j / 255.
double value_at(const vc::Value_Curve_State& s, size_t j) { return (s.samples[j].second + 1) / 2; }

TEST(ValueCurveSamples, EveryInterpolationBetweenAndBeyondThePoints) {
    vc::Value_Curve_State s;
    // One point: flat everywhere.
    vc::update_curve_values(&s, values({0.4}), values({0.7}), Curve_Interpolation::Linear);
    for (size_t j : {0u, 100u, 255u}) EXPECT_NEAR(s.samples[j].second, 0.4, 1e-12);
    // The identity line, linear: Y = 2 j / 255 - 1.
    vc::update_curve_values(&s, values({0, 1}), values({0, 1}), Curve_Interpolation::Linear);
    for (size_t j = 0; j < 256; ++j) {
        EXPECT_NEAR(s.samples[j].first, 2.0 * j / 255 - 1, 1e-12);
        EXPECT_NEAR(s.samples[j].second, 2.0 * j / 255 - 1, 1e-12);
    }
    // Constant holds each point's value until the next point.
    vc::update_curve_values(&s, values({0, 0.5, 1}), values({0.2, 0.8, 1}), Curve_Interpolation::Constant);
    EXPECT_NEAR(value_at(s, 10), 0.2, 1e-12);
    EXPECT_NEAR(value_at(s, 127), 0.2, 1e-12);  // u = 0.498
    EXPECT_NEAR(value_at(s, 128), 0.8, 1e-12);  // u = 0.502
    EXPECT_NEAR(value_at(s, 254), 0.8, 1e-12);
    EXPECT_NEAR(value_at(s, 255), 1.0, 1e-12);
    // Cosine eases in and out.
    vc::update_curve_values(&s, values({0, 1}), values({0, 1}), Curve_Interpolation::Cosine);
    for (size_t j : {40u, 128u, 200u}) {
        const double w = j / 255.0;
        EXPECT_NEAR(value_at(s, j), (1 - std::cos(M_PI * w)) / 2, 1e-12);
    }
    // Cubic through two points: 0.5 w + 1.5 w^2 - w^3.
    vc::update_curve_values(&s, values({0, 1}), values({0, 1}), Curve_Interpolation::Cubic);
    for (size_t j : {30u, 128u, 220u}) {
        const double w = j / 255.0;
        EXPECT_NEAR(value_at(s, j), 0.5 * w + 1.5 * w * w - w * w * w, 1e-12);
    }
    // Points in any order sample as sorted ones; flat outside the points.
    vc::Value_Curve_State sorted;
    vc::update_curve_values(&sorted, values({0.2, 0.8}), values({0.1, 0.9}), Curve_Interpolation::Linear);
    vc::update_curve_values(&s, values({0.8, 0.2}), values({0.9, 0.1}), Curve_Interpolation::Linear);
    EXPECT_EQ(s.samples, sorted.samples);
    EXPECT_NEAR(value_at(s, 0), 0.1, 1e-12);
    EXPECT_NEAR(value_at(s, 255), 0.9, 1e-12);
    EXPECT_NEAR(value_at(s, 128), 0.1 + 0.8 * (128 / 255.0 - 0.2) / 0.6, 1e-12);
}

struct Curve_Run : kui_test::Text_Harness {
    vc::Values xs, ys;
    Curve_Interpolation mode = Curve_Interpolation::Linear;
    std::function<void()> body = [this] {
        kui::push_layout(ctx.get(), {0, 0, 400, 400}, {0, 0});
        kui::layout_row(ctx.get(), {kui::Unit(200)}, {kui::Unit(50)}, true);
        vc::value_curve(ctx.get(), "curve", &xs, &ys, mode);
        kui::pop_layout(ctx.get());
    };
    // Screen point of a curve point in the 200 x 200 area at the origin.
    std::array<int, 2> at(double x, double y) const { return {int(x * 200), int((1 - y) * 200)}; }
    void double_click(std::array<int, 2> p) {
        move(p[0], p[1]);
        frame(body);
        frame(body);
        for (int i = 0; i < 2; ++i) {
            press(p[0], p[1]);
            frame(body);
            release(p[0], p[1]);
            frame(body);
        }
    }
};

TEST(ValueCurve, EmptyArraysBecomeTheIdentityAndAPressAddsAPointItDrags) {
    Curve_Run r;
    r.frame(r.body);
    EXPECT_EQ(r.xs, values({0, 1}));
    EXPECT_EQ(r.ys, values({0, 1}));
    // A press on the area adds a point there; the same press drags it.
    const auto p = r.at(0.25, 0.75);
    r.move(p[0], p[1]);
    r.frame(r.body);
    r.frame(r.body);
    r.press(p[0], p[1]);
    r.frame(r.body);
    ASSERT_EQ(r.xs.size(), 3u);
    EXPECT_NEAR(r.xs[2], 0.25, 0.01);
    EXPECT_NEAR(r.ys[2], 0.75, 0.01);
    const auto q = r.at(0.5, 0.5);
    r.move(q[0], q[1]);
    r.frame(r.body);
    EXPECT_NEAR(r.xs[2], 0.5, 0.01);
    EXPECT_NEAR(r.ys[2], 0.5, 0.01);
    r.move(500, -300);  // out of the area: clamped to its corner
    r.frame(r.body);
    EXPECT_EQ(r.xs[2], 1);
    EXPECT_EQ(r.ys[2], 1);
    r.release(500, -300);
    r.frame(r.body);
    // The samples follow the edit in the same frame.
    const vc::Value_Curve_State* s = vc::value_curve_state(r.ctx.get(), "curve");
    ASSERT_NE(s, nullptr);
    vc::Value_Curve_State expected;
    vc::update_curve_values(&expected, r.xs, r.ys, r.mode);
    EXPECT_EQ(s->samples, expected.samples);
}

TEST(ValueCurve, DoubleClickRemovesAPointButNeverTheLast) {
    Curve_Run r;
    r.xs = values({0.2, 0.8});
    r.ys = values({0.3, 0.6});
    r.frame(r.body);
    r.double_click(r.at(0.2, 0.3));
    ASSERT_EQ(r.xs.size(), 1u);
    EXPECT_EQ(r.xs[0], 0.8);  // the last point moved into the slot
    r.double_click(r.at(0.8, 0.6));
    EXPECT_EQ(r.xs.size(), 1u);
}

TEST(ValueCurve, MenuResetsAndFlips) {
    Curve_Run r;
    r.ctx->lookup.active = true;
    r.xs = values({0.1, 0.6});
    r.ys = values({0.2, 0.9});
    const auto choose = [&](std::string_view entry) {
        r.move(100, 150);
        r.frame(r.body);
        r.frame(r.body);
        r.press(100, 150, kui::Mouse_Button::Right);
        r.frame(r.body);
        r.release(100, 150, kui::Mouse_Button::Right);
        r.frame(r.body);
        r.frame(r.body);  // the menu is placed, then drawn
        r.ctx->lookup.items.clear();
        r.frame(r.body);
        for (const kui::Lookup_Item& i : r.ctx->lookup.items)
            if (i.type == kui::Lookup_Item_Type::Text && i.str == entry) {
                r.click(i.rect.x + 2, i.rect.y + i.rect.h / 2, r.body);
                return true;
            }
        return false;
    };
    ASSERT_TRUE(choose("Flip Horizontally"));
    EXPECT_NEAR(r.xs[0], 0.9, 1e-12);
    EXPECT_NEAR(r.xs[1], 0.4, 1e-12);
    ASSERT_TRUE(choose("Flip Vertically"));
    EXPECT_NEAR(r.ys[0], 0.8, 1e-12);
    ASSERT_TRUE(choose("Flip Horizontally"));
    EXPECT_NEAR(r.xs[0], 0.1, 1e-12);
    ASSERT_TRUE(choose("Reset"));
    EXPECT_EQ(r.xs, values({0, 1}));
    EXPECT_EQ(r.ys, values({0, 1}));
}

}  // namespace
