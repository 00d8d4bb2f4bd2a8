// The camera gizmo over synthetic cameras: where the axis markers point and
// in which order they are drawn, a click on a marker against a drag by the
// 2-pixel rule, and the eased swing of the camera round its pivot.
#include "cindrova2/viewport/camera_gizmo.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/project/project.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/viewport/tests/camera_fixture.h"
#include "kui/tests/kui_fixture.h"

namespace cm = cindrova2;

namespace {

using V3 = std::array<double, 3>;

struct Gizmo : camera_test::Camera_Test {
    void SetUp() override {
        Camera_Test::SetUp();
        aim(10, 30);
    }
    // The camera 10 m from the origin, looking at it with the pitch and yaw.
    void aim(double pitch, double yaw) { place(yaw, pitch, 10); }
};

const cm::Gizmo_Axis& axis(const std::array<cm::Gizmo_Axis, 6>& axes, int index) {
    for (const cm::Gizmo_Axis& a : axes)
        if (a.index == index) return a;
    return axes[0];
}

TEST_F(Gizmo, MarkersPointWhereTheCameraSeesTheAxesFarthestFirst) {
    struct Case {
        const char* name;
        double pitch, yaw;
        int farthest, nearest;
        // Screen directions of +X, +Y, +Z.
        std::array<std::array<double, 2>, 3> dirs;
    } cases[] = {
        // Yaw 0 looks along +Y: +X to the right, +Z up the screen.
        {"along +Y", 0, 0, 1, 4, {{{1, 0}, {0, 0}, {0, -1}}}},
        // Yaw 90 (the +X marker's target) looks from the +X side along -X: +Y to the right.
        {"along -X", 0, 90, 3, 0, {{{0, 0}, {1, 0}, {0, -1}}}},
        // Looking straight down: -Z points away, +Z at the viewer; +Y up the screen.
        {"down", -90, 0, 5, 2, {{{1, 0}, {0, -1}, {0, 0}}}},
    };
    for (const Case& c : cases) {
        aim(c.pitch, c.yaw);
        const std::array<cm::Gizmo_Axis, 6> axes = cm::gizmo_axes(cam);
        EXPECT_EQ(axes.front().index, c.farthest) << c.name;
        EXPECT_EQ(axes.back().index, c.nearest) << c.name;
        for (size_t k = 1; k < axes.size(); ++k) EXPECT_GE(axes[k - 1].depth, axes[k].depth) << c.name;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 2; ++j) {
                EXPECT_NEAR(axis(axes, i).direction[size_t(j)], c.dirs[size_t(i)][size_t(j)], 1e-9) << c.name << " axis " << i;
                EXPECT_NEAR(axis(axes, i + 3).direction[size_t(j)], -c.dirs[size_t(i)][size_t(j)], 1e-9) << c.name;
            }
        }
    }
    // Targets and labels: +Z looks down from above, -Y looks along +Y.
    const auto axes = cm::gizmo_axes(cam);
    EXPECT_EQ(axis(axes, 2).target_pitch, -90);
    EXPECT_EQ(axis(axes, 2).label, "Z");
    EXPECT_EQ(axis(axes, 4).target_yaw, 0);
    EXPECT_EQ(axis(axes, 4).target_pitch, 0);
    EXPECT_TRUE(axis(axes, 4).label.empty());
}

TEST_F(Gizmo, TheTransitionSwingsRoundThePivotAndEasesIn0_3Seconds) {
    cm::Camera_Transition t;
    cm::start_camera_transition(&t, cam, 100.0, -90, 0);
    ASSERT_TRUE(t.active);
    const V3 p = pivot();
    cm::update_camera_transition(&t, cam, 100.15);   // halfway: the eased value is 0.5
    EXPECT_NEAR(cam->exposed.pitch, (10 + -90) / 2.0, 1e-9);
    EXPECT_NEAR(cam->exposed.yaw, 30 / 2.0, 1e-9);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(pivot()[i], p[i], 1e-9);
    EXPECT_TRUE(t.active);
    cm::update_camera_transition(&t, cam, 100.4);
    EXPECT_FALSE(t.active);
    EXPECT_NEAR(cam->exposed.pitch, -90, 1e-9);
    EXPECT_NEAR(cam->exposed.roll, 0, 1e-9);
    EXPECT_NEAR(cam->distance, 10, 1e-9);
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(pivot()[i], p[i], 1e-9);
}

// A press on the +X marker released after moving 1 pixel is a click that
// starts the swing; after moving 3 pixels it is a drag that orbits instead.
TEST_F(Gizmo, AClickUnder2PixelsSnapsADragOrbits) {
    const kui::Rect view{0, 0, 400, 300};
    for (const int travel : {1, 3}) {
        aim(0, 0);   // +X points right on the screen
        cm::Project project;
        cm::app().current = &project;
        kui_test::Harness h;
        kui::Context* ctx = h.ctx.get();
        const double r = std::floor(0.6 * double(ctx->style.font_sizes[size_t(kui::Font_Id::Font)]));
        const int mx = int(6 * r + 4 * r), my = int(300 - 6 * r);
        auto draw = [&] { cm::camera_gizmo_widget(ctx, cam, view); };
        h.move(mx, my);
        h.frame(draw);
        h.frame(draw);
        h.press(mx, my);
        h.frame(draw);
        h.move(mx + travel, my);
        h.frame(draw);
        h.release(mx + travel, my);
        h.frame(draw);
        const bool clicked = project.camera_transition.active;
        EXPECT_EQ(clicked, travel < 2) << travel;
        if (clicked) {
            EXPECT_EQ(project.camera_transition.to_yaw, 90);
            EXPECT_EQ(project.camera_transition.to_pitch, 0);
        } else {
            EXPECT_NE(cam->exposed.yaw, 0) << "the drag orbits";
        }
        h.frame(draw);
        EXPECT_EQ(cm::app().viewport.gizmo_drag_distance, 0) << "no drag going on";
        cm::app().current = nullptr;
    }
}

// During a drag the pointer is hidden and put back where the button went
// down, each frame; in the mouse compatibility mode it is left alone.
TEST_F(Gizmo, ADragWarpsThePointerBackUnlessInCompatibilityMode) {
    for (const bool compatibility : {false, true}) {
        aim(0, 0);
        cm::Project project;
        cm::app().current = &project;
        kui_test::Harness h;
        kui::Context* ctx = h.ctx.get();
        struct Warps {
            int count = 0;
            std::array<int32_t, 2> last{};
        } warps;
        ctx->io.udata = &warps;
        ctx->io.set_mouse_pos = [](void* u, std::array<int32_t, 2> p) {
            auto* w = static_cast<Warps*>(u);
            w->count++;
            w->last = p;
            return true;
        };
        ctx->io.use_mouse_compatibility_mode = compatibility;
        const double r = std::floor(0.6 * double(ctx->style.font_sizes[size_t(kui::Font_Id::Font)]));
        const int cx = int(6 * r), cy = int(300 - 6 * r);   // the gizmo's centre, between the markers
        kui::Mouse_Cursor cursor{};
        auto draw = [&] {
            cm::camera_gizmo_widget(ctx, cam, {0, 0, 400, 300});
            cursor = ctx->io.mouse_cursor;
        };
        h.move(cx + 2, cy + 2 * int(r));
        h.frame(draw);
        h.press(cx + 2, cy + 2 * int(r));
        h.frame(draw);
        h.move(cx + 12, cy + 2 * int(r));
        h.frame(draw);
        EXPECT_EQ(warps.count > 0, !compatibility) << compatibility;
        if (!compatibility) {
            EXPECT_EQ(warps.last, (std::array<int32_t, 2>{cx + 2, cy + 2 * int(r)}));
            EXPECT_EQ(ctx->io.mouse_pos, warps.last);
            EXPECT_EQ(cursor, kui::Mouse_Cursor::None);
        }
        EXPECT_GE(cm::app().viewport.gizmo_drag_distance, 10);
        EXPECT_NE(cam->exposed.yaw, 0) << "the drag orbits";
        h.release(cx + 12, cy + 2 * int(r));
        h.frame(draw);
        h.frame(draw);
        EXPECT_EQ(cm::app().viewport.gizmo_drag_distance, 0);
        cm::app().current = nullptr;
    }
}

TEST_F(Gizmo, ALockedCameraIgnoresClicks) {
    cam->locked = true;
    cm::Project project;
    cm::app().current = &project;
    kui_test::Harness h;
    kui::Context* ctx = h.ctx.get();
    const double r = std::floor(0.6 * double(ctx->style.font_sizes[size_t(kui::Font_Id::Font)]));
    const int mx = int(10 * r), my = int(300 - 6 * r);
    auto draw = [&] { cm::camera_gizmo_widget(ctx, cam, {0, 0, 400, 300}); };
    h.move(mx, my);
    h.frame(draw);
    h.press(mx, my);
    h.frame(draw);
    h.release(mx, my);
    h.frame(draw);
    EXPECT_FALSE(project.camera_transition.active);
    cm::app().current = nullptr;
}

}  // namespace
