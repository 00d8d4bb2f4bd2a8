#include "cindrova2/overlay/overlay.h"

#include <gtest/gtest.h>

namespace {

overlay::Context perspective_camera() {
    overlay::Context ctx;
    ctx.fov = 60;
    ctx.manipulator_scale = 1;
    ctx.camera_position = {0, 0, 0};
    return ctx;
}

TEST(Overlay, GizmoScaleKeepsTheGizmoItsSizeOnScreen) {
    struct Case {
        const char* what;
        double distance, fov, ui_scale, manipulator_scale;
        int32_t w, h;
        double expected;
    };
    // d = 500 for a 300 x 400 view; f = (fov / 60) * distance * 140 / d.
    const Case cases[] = {
        {"reference", 10, 60, 1, 1, 300, 400, 10 * 140.0 / 500},
        {"twice as far", 20, 60, 1, 1, 300, 400, 2 * 10 * 140.0 / 500},
        {"twice the view", 10, 60, 1, 1, 600, 800, 0.5 * 10 * 140.0 / 500},
        {"wider field of view", 10, 90, 1, 1, 300, 400, 1.5 * 10 * 140.0 / 500},
        {"ui scale", 10, 60, 2, 1, 300, 400, 2 * 10 * 140.0 / 500},
        {"manipulator scale setting", 10, 60, 1, 0.5, 300, 400, 0.5 * 10 * 140.0 / 500},
    };
    for (const Case& c : cases) {
        overlay::Context ctx = perspective_camera();
        ctx.fov = c.fov;
        ctx.manipulator_scale = c.manipulator_scale;
        ctx.manips.resize(1);
        ctx.manips[0].position = {0, 0, c.distance};
        ctx.specific_manips.resize(1);
        ctx.specific_manips[0].position = {c.distance, 0, 0};
        overlay::update_gizmo_scales(&ctx, c.w, c.h, c.ui_scale);
        EXPECT_NEAR(ctx.manips[0].gizmo_scale, c.expected, 1e-12) << c.what;
        EXPECT_NEAR(ctx.specific_manips[0].gizmo_scale, c.expected, 1e-12) << c.what;
    }
}

TEST(Overlay, AnOrthographicViewGivesEveryGizmoTheSameSize) {
    overlay::Context ctx = perspective_camera();
    ctx.orthographic = true;
    ctx.orthographic_width = 10;
    ctx.manips.resize(2);
    ctx.manips[0].position = {0, 0, 1};
    ctx.manips[1].position = {0, 0, 100};
    overlay::update_gizmo_scales(&ctx, 300, 400, 1);
    EXPECT_DOUBLE_EQ(ctx.manips[0].gizmo_scale, 10 * 140 * 0.00036);
    EXPECT_DOUBLE_EQ(ctx.manips[1].gizmo_scale, ctx.manips[0].gizmo_scale);
    overlay::update_gizmo_scales(&ctx, 600, 800, 1);
    EXPECT_DOUBLE_EQ(ctx.manips[1].gizmo_scale, 10 * 140 * 0.00036) << "no division by the view size";
}

TEST(Overlay, RebuildingTheArraysKeepsARunningDrag) {
    std::vector<overlay::Manip> manips;
    overlay::resize_manips(&manips, 2);
    manips[1].active = true;
    manips[1].start_position = {1, 2, 3};
    overlay::resize_manips(&manips, 1);
    overlay::resize_manips(&manips, 3);
    EXPECT_FALSE(manips[1].active) << "a record that left the array comes back zero-filled";
    manips[0].active = true;
    manips[0].drag_rotation = {0, 0, 1, 0};
    overlay::resize_manips(&manips, 3);
    EXPECT_TRUE(manips[0].active);
    EXPECT_EQ(manips[0].drag_rotation[2], 1);
    EXPECT_EQ(manips[2].kind, overlay::Manip_Kind::Transform);
    EXPECT_EQ(manips[2].gizmo_scale, 0);
}

}  // namespace
