#include "cindrova2/viewport/viewport.h"

#include <gtest/gtest.h>

#include <cmath>

#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_camera_utility_look_at.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/project/project.h"
#include "cindrova2/tests/app_fixture.h"
#include "graph/graph.h"
#include "kui/layout.h"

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

TEST_F(Camera_Moves, OrbitPitchGoesOverTheVertical) {
    // Past the top the camera looks from upside down, still at the pivot's distance.
    cm::camera_orbit(cam, 0, 90);
    EXPECT_DOUBLE_EQ(cam->exposed.pitch, 100);
    expect_near(pivot(), {0, 0, 0}, 1e-9);
    EXPECT_NEAR(length(cam->position), 10, 1e-9);
    EXPECT_LT(cam->up[2], 0);
    cm::camera_orbit(cam, 0, -200);
    EXPECT_DOUBLE_EQ(cam->exposed.pitch, -100);
    expect_near(pivot(), {0, 0, 0}, 1e-9);
}

TEST_F(Camera_Moves, PanMovesCameraAndPivotInTheViewPlane) {
    const V3 forward = cam->forward;
    cm::camera_pan(cam, 0.1, 0);
    // 0.1 along the right vector; the view direction stays.
    const V3 p = pivot();
    EXPECT_NEAR(length(p), 0.1, 1e-9);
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

namespace {

TEST(Viewport_Letterbox, BarsCoverWhatLiesOutsideTheCamerasAspect) {
    struct Case {
        const char* what;
        kui::Rect view;
        double aspect;
        kui::Rect first, second;
    };
    const Case cases[] = {
        {"a square image in a wide view", {0, 0, 400, 200}, 1.0, {0, 0, 100, 200}, {300, 0, 100, 200}},
        {"a wide image in a less wide view", {0, 0, 400, 200}, 4.0, {0, 0, 400, 50}, {0, 150, 400, 50}},
        {"the view's own aspect", {0, 0, 400, 200}, 2.0, {0, 0, 0, 200}, {400, 0, 0, 200}},
        {"an odd remainder, off the origin", {10, 20, 401, 200}, 1.0, {10, 20, 100, 200}, {310, 20, 101, 200}},
        {"a tall image", {5, 5, 300, 300}, 0.5, {5, 5, 75, 300}, {230, 5, 75, 300}},
    };
    for (const Case& c : cases) {
        const std::array<kui::Rect, 2> bars = cm::letterbox_bars(c.view, c.aspect);
        EXPECT_EQ(bars[0], c.first) << c.what;
        EXPECT_EQ(bars[1], c.second) << c.what;
    }
    EXPECT_EQ(cm::letterbox_bars({0, 0, 0, 0}, 1.0)[0], (kui::Rect{})) << "no view";
}

// The viewport camera at the origin looking along +Y; the selected camera
// ahead of it or behind it.
struct Frustum : ::testing::Test {
    graph::Node *viewer = nullptr, *selected = nullptr;
    nodes::Node_Camera* sel = nullptr;
    const kui::Rect view{0, 0, 400, 200};
    void SetUp() override {
        viewer = graph::new_node(&app_test::registry(), app_test::kind("Node_Camera"));
        selected = graph::new_node(&app_test::registry(), app_test::kind("Node_Camera"));
        ASSERT_TRUE(viewer && selected);
        auto* v = graph::node_data<nodes::Node_Camera>(viewer);
        v->exposed = {};
        v->exposed.field_of_view = 60;
        nodes::node_camera_update(viewer);
        sel = graph::node_data<nodes::Node_Camera>(selected);
        sel->exposed = {};
        sel->exposed.field_of_view = 90;
        sel->display_resolution[0] = 512;
        sel->display_resolution[1] = 256;
    }
    void place(V3 at) {
        sel->exposed.position = at;
        nodes::node_camera_update(selected);
    }
    void TearDown() override {
        graph::delete_node(viewer);
        graph::delete_node(selected);
    }
};

TEST_F(Frustum, Ahead_APyramidFromThePositionToARectangleOfTheDisplayAspect) {
    place({0, 10, 0});
    ASSERT_NEAR(graph::node_data<nodes::Node_Camera>(viewer)->forward[1], 1, 1e-9) << "the viewer looks along +Y";
    std::array<std::array<kui::Point, 2>, 8> lines;
    ASSERT_TRUE(cm::camera_frustum_lines(nullptr, sel, viewer, view, &lines));
    // Looking the same way: the apex at the centre of the view, the rectangle
    // (4 units either side, 2 up and down at 512 x 256) around it.
    const kui::Point apex = lines[0][0];
    EXPECT_EQ(apex, (kui::Point{200, 100}));
    std::array<kui::Point, 4> corners;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(lines[i][0], apex) << "a line from the position to corner " << i;
        corners[i] = lines[i][1];
        EXPECT_EQ(lines[4 + i][0], corners[i]) << "side " << i;
    }
    for (size_t i = 0; i < 4; ++i) EXPECT_EQ(lines[4 + i][1], corners[(i + 1) % 4]) << "side " << i;
    // Top left, top right, bottom right, bottom left, symmetric about the apex.
    EXPECT_LT(corners[0][0], apex[0]);
    EXPECT_GT(corners[1][0], apex[0]);
    EXPECT_LT(corners[0][1], apex[1]);
    EXPECT_GT(corners[3][1], apex[1]);
    EXPECT_EQ(corners[0][0] + corners[1][0], 2 * apex[0]);
    EXPECT_EQ(corners[0][1] + corners[3][1], 2 * apex[1]);
    // Its plane faces the viewer: twice as wide as high on screen.
    const double w = corners[1][0] - corners[0][0], h = corners[3][1] - corners[0][1];
    EXPECT_NEAR(w / h, 2.0, 0.05);
}

TEST_F(Frustum, BehindOrBesideTheViewerNothingIsDrawn) {
    std::array<std::array<kui::Point, 2>, 8> lines;
    for (const V3 at : {V3{0, -50, 0}, V3{30, 0, 0}}) {
        place(at);
        EXPECT_FALSE(cm::camera_frustum_lines(nullptr, sel, viewer, view, &lines)) << at[0] << " " << at[1];
    }
    place({0, 1, 0});
    EXPECT_TRUE(cm::camera_frustum_lines(nullptr, sel, viewer, view, &lines)) << "just ahead";
    EXPECT_FALSE(cm::camera_frustum_lines(nullptr, sel, nullptr, view, &lines)) << "no viewport camera";
}

}  // namespace

namespace {

// A camera placed by a Look At node is projected from where the controller
// puts it, not from its own overridden parameters.
TEST(Viewport_Projection, FollowsTheCamerasController) {
    graph::Context* g = graph::new_context(&app_test::registry());
    graph::Node* cam = graph::new_node(&app_test::registry(), app_test::kind("Node_Camera"));
    graph::Node* look = graph::new_node(&app_test::registry(), app_test::kind("Node_Camera_Utility_Look_At"));
    ASSERT_TRUE(cam && look);
    graph::add_node_without_selecting(g, cam);
    graph::add_node_without_selecting(g, look);
    auto* c = graph::node_data<nodes::Node_Camera>(cam);
    c->exposed.position = {50, 50, 50};
    c->exposed.yaw = 120;
    c->exposed.field_of_view = 30;
    c->display_resolution[0] = 200;
    c->display_resolution[1] = 100;
    auto* l = graph::node_data<nodes::Node_Camera_Utility_Look_At>(look);
    l->coordinate_space = nodes::Camera_Coordinate_Space::Fixed_Position;
    l->camera_position = {0, -10, 0};
    l->focus_position = {0, 0, 0};
    l->field_of_view = 90;
    graph::Input_Pin* control = graph::find_input_pin(cam, "Control");
    ASSERT_NE(control, nullptr);
    graph::link_pin(look->outputs[0], control);
    const cm::Viewport_Rect rect{10, 20, 200, 100};
    const auto focus = cm::camera_world_to_screen(nullptr, {0, 0, 0}, cam, rect);
    EXPECT_NEAR(focus[0], 110, 1e-6);
    EXPECT_NEAR(focus[1], 70, 1e-6);
    // The controller's 90 degrees across: x = depth reaches the right edge.
    const auto edge = cm::camera_world_to_screen(nullptr, {10, 0, 0}, cam, rect);
    EXPECT_NEAR(edge[0], 210, 1e-6);
    graph::delete_context(g, true);
}

}  // namespace
