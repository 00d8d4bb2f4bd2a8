#include "cindrova2/viewport/viewport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/tests/app_fixture.h"
#include "graph/graph.h"

namespace cm = cindrova2;

namespace {

using V3 = std::array<double, 3>;

struct Camera_Moves : ::testing::Test {
    graph::Node* node = nullptr;
    nodes::Node_Camera* cam = nullptr;
    void SetUp() override {
        node = graph::new_node(&app_test::registry(), app_test::kind("Node_Camera"));
        ASSERT_NE(node, nullptr);
        cam = graph::node_data<nodes::Node_Camera>(node);
        // A camera 10 m from the origin looking at it.
        cam->exposed.yaw = 30;
        cam->exposed.pitch = 10;
        cam->distance = 10;
        nodes::node_camera_update(node);
        for (size_t i = 0; i < 3; ++i) cam->exposed.position[i] = -cam->forward[i] * 10;
        nodes::node_camera_update(node);
    }
    void TearDown() override { graph::delete_node(node); }
    V3 pivot() const {
        return {cam->position[0] + cam->forward[0] * cam->distance, cam->position[1] + cam->forward[1] * cam->distance,
                cam->position[2] + cam->forward[2] * cam->distance};
    }
    static double length(const V3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
};

void expect_near(const V3& a, const V3& b, double eps) {
    for (size_t i = 0; i < 3; ++i) EXPECT_NEAR(a[i], b[i], eps) << "component " << i;
}

TEST_F(Camera_Moves, OrbitTurnsAboutThePivotAtTheSameDistance) {
    expect_near(pivot(), {0, 0, 0}, 1e-9);
    const V3 before = cam->position;
    cm::camera_orbit(cam, 45, -20);
    expect_near(pivot(), {0, 0, 0}, 1e-9);
    EXPECT_NEAR(length(cam->position), 10, 1e-9);
    EXPECT_GT(length({cam->position[0] - before[0], cam->position[1] - before[1], cam->position[2] - before[2]}), 1);
    EXPECT_DOUBLE_EQ(cam->exposed.yaw, 75);
    EXPECT_DOUBLE_EQ(cam->exposed.pitch, -10);
    EXPECT_TRUE(cam->moved_by_input);
}

TEST_F(Camera_Moves, OrbitPitchStopsShortOfTheVertical) {
    cm::camera_orbit(cam, 0, 500);
    EXPECT_DOUBLE_EQ(cam->exposed.pitch, 89);
    cm::camera_orbit(cam, 0, -1000);
    EXPECT_DOUBLE_EQ(cam->exposed.pitch, -89);
    expect_near(pivot(), {0, 0, 0}, 1e-9);
}

TEST_F(Camera_Moves, PanMovesCameraAndPivotInTheViewPlane) {
    const V3 forward = cam->forward;
    cm::camera_pan(cam, 0.1, 0);
    // 0.1 of the 10 m distance along the right vector; the view direction stays.
    const V3 p = pivot();
    EXPECT_NEAR(length(p), 1.0, 1e-9);
    expect_near(cam->forward, forward, 1e-12);
    EXPECT_NEAR(p[0] * forward[0] + p[1] * forward[1] + p[2] * forward[2], 0, 1e-9);
}

TEST_F(Camera_Moves, ZoomScalesTheDistanceAndKeepsThePivot) {
    cm::camera_zoom(cam, 0.5);
    EXPECT_NEAR(cam->distance, 5, 1e-12);
    EXPECT_NEAR(length(cam->position), 5, 1e-9);
    expect_near(pivot(), {0, 0, 0}, 1e-9);
    // A bad factor changes nothing; zooming in stops at a small distance.
    cm::camera_zoom(cam, 0);
    cm::camera_zoom(cam, std::nan(""));
    EXPECT_NEAR(cam->distance, 5, 1e-12);
    for (int i = 0; i < 200; ++i) cm::camera_zoom(cam, 0.5);
    EXPECT_GT(cam->distance, 0.0);
    expect_near(pivot(), {0, 0, 0}, 1e-6);
}

TEST(Camera_Gizmo, ClickAgainstDragByTwoPixels) {
    struct Case {
        std::array<int32_t, 2> now;
        bool drag;
    };
    const Case cases[] = {
        {{100, 100}, false}, {{102, 100}, false}, {{98, 102}, false}, {{103, 100}, true},
        {{100, 97}, true},   {{102, 102}, false}, {{110, 130}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cm::gizmo_press_is_drag({100, 100}, c.now), c.drag) << c.now[0] << "," << c.now[1];
}

TEST(Viewport_Image, OnlyTheRenderedPartOfTheTextureShows) {
    const auto uv = cm::viewport_uv_extent({960, 540}, {1920, 1080});
    EXPECT_DOUBLE_EQ(uv[0], 0.5);
    EXPECT_DOUBLE_EQ(uv[1], 0.5);
    // An output larger than the texture is clamped; an empty texture shows nothing.
    EXPECT_DOUBLE_EQ(cm::viewport_uv_extent({4000, 10}, {1920, 1080})[0], 1.0);
    EXPECT_DOUBLE_EQ(cm::viewport_uv_extent({10, 10}, {0, 0})[1], 0.0);
}

}  // namespace
