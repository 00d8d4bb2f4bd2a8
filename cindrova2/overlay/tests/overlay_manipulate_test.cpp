// The ray tests the manipulators' hit testing rests on.
#include "cindrova2/overlay/overlay_manipulate.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using V3 = base::DVec3;

TEST(Ray_Capped_Cone, SidesCapsAndMisses) {
    struct Case {
        const char* what;
        V3 origin, direction, a, b;
        double ra, rb, expected;
    } cases[] = {
        {"cylinder side", {0, -5, 0.5}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, 0.5, 0.5, 4.5},
        {"cone side at half height", {0, -5, 0.5}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, 0.5, 0, 4.75},
        {"cap at a", {0, 0, -5}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, 0.5, 0.5, 5},
        {"cap at b", {0, 0, 5}, {0, 0, -1}, {0, 0, 0}, {0, 0, 1}, 0.5, 0.5, 4},
        {"above the cone", {0, -5, 2}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, 0.5, 0.5, -1},
        {"beside the cone", {2, -5, 0.5}, {0, 1, 0}, {0, 0, 0}, {0, 0, 1}, 0.5, 0.5, -1},
        // The cap behind the origin comes back negative: a miss for every caller.
        {"cap behind the origin", {0, 0, 5}, {0, 0, 1}, {0, 0, 0}, {0, 0, 1}, 0.5, 0.5, -4},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(overlay::ray_capped_cone(c.origin, c.direction, c.a, c.b, c.ra, c.rb), c.expected, 1e-9) << c.what;
}

TEST(Ray_Torus, HitsTheTubeAndMissesTheHole) {
    struct Case {
        const char* what;
        V3 origin, direction;
        double expected;  // < 0: no root; 1e20: every root behind
    } cases[] = {
        {"through the tube from outside", {-5, 0, 0}, {1, 0, 0}, 3.75},
        {"from inside the hole", {0, 0, 0}, {1, 0, 0}, 0.75},
        {"grazing above the tube", {-5, 0, 0.3}, {1, 0, 0}, -1},
        {"down the axis", {0, 0, 5}, {0, 0, -1}, -1},
        {"away from the torus", {5, 0, 0}, {1, 0, 0}, 1e20},
    };
    for (const Case& c : cases) {
        const double t = overlay::ray_torus(c.origin, c.direction, 1.0, 0.25);
        if (c.expected < 0) EXPECT_LT(t, 0) << c.what;
        else if (c.expected >= 1e20) EXPECT_GE(t, 1e20) << c.what;
        else EXPECT_NEAR(t, c.expected, 1e-6) << c.what;
    }
}

// Rows count from the bottom edge: the window row at the viewport's top is
// view row `height` (outside), the row under its bottom view row 0.
TEST(View_Position, InsideTheViewportUpToItsLastPixel) {
    const overlay::View_Rect rect{10, 20, 100, 50};
    struct Case {
        std::array<double, 2> mouse;
        bool inside;
    } cases[] = {{{10, 69}, true}, {{109, 20.5}, true}, {{110, 40}, false}, {{9, 40}, false}, {{50, 20}, false}, {{50, 70}, true}};
    for (const Case& c : cases) {
        const base::DVec2 m = overlay::view_position(c.mouse, rect);
        EXPECT_EQ(overlay::view_inside(m, rect), c.inside) << c.mouse[0] << "," << c.mouse[1];
    }
    // y grows upwards from the bottom edge.
    const base::DVec2 m = overlay::view_position({10, 69}, rect);
    EXPECT_DOUBLE_EQ(m[0], 0);
    EXPECT_DOUBLE_EQ(m[1], 1);
}

TEST(Screen_Axis_Ratio, TheMouseOffsetAlongTheAxisOnScreen) {
    overlay::Manip m;
    m.gizmo_scale = 1;
    const base::DMat4 identity = base::mat4_identity<double>();
    // Without a projection the axis (1, 0, 0) lies along screen x.
    struct Case {
        base::DVec2 press, current;
        double ratio;
    } cases[] = {{{0.2, 0.1}, {0.2, 0.1}, 1}, {{0.2, 0}, {0.4, 0.3}, 2}, {{0.2, 0}, {-0.1, 0}, 0.5}};
    for (const Case& c : cases)
        EXPECT_NEAR(overlay::screen_axis_ratio(m, identity, {1, 0, 0}, c.press, c.current, {0, 0}, {1, 1}), c.ratio,
                    1e-12);
}

}  // namespace
