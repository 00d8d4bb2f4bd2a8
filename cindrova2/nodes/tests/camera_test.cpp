// The Camera node: update, angle wrapping, orientation from a direction, the
// Look At and imported-camera controllers, and its tabs.
#include <gtest/gtest.h>

#include <cmath>

#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_camera_utility_look_at.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/tests/kind_fixture.h"

namespace nodes_test::camera {

namespace {

using nodes::Camera_Coordinate_Space;
using nodes::Node_Camera;
using nodes::Node_Camera_Utility_Look_At;
using V3 = std::array<double, 3>;

void expect_v3(const V3& got, const V3& want, double eps = 1e-4) {
    for (size_t i = 0; i < 3; i++) EXPECT_NEAR(got[i], want[i], eps) << "component " << i;
}

struct Camera_Node : Kind_Fixture {
    void SetUp() override {
        ASSERT_TRUE(nodes::register_node_import(&registry));
        ASSERT_TRUE(nodes::register_node_camera(&registry));
        ASSERT_TRUE(nodes::register_node_render(&registry));
        ASSERT_TRUE(nodes::register_node_camera_utility_look_at(&registry));
    }
    std::vector<std::string> list(Node_Camera* c, std::string_view tab) { return listing(&c->node, tab); }
    void update(Node_Camera* c) { c->node.vtable->update(&c->node); }
};

TEST_F(Camera_Node, NewCameraAndItsInvariants) {
    Node_Camera* c = make<Node_Camera>();
    EXPECT_EQ(c->node.info->parameter_count, 25);
    EXPECT_EQ(c->node.inputs.size(), 1u);
    EXPECT_EQ(c->node.inputs[0]->base.info->label, "Control");
    EXPECT_EQ(c->node.outputs[0]->base.info->label, "Camera");
    expect_v3(c->position, {14.3386, -24.0967, 6.7067});  // effective values follow the exposed ones
    EXPECT_DOUBLE_EQ(c->yaw, 30.5);
    c->display_resolution = {{graph::Integer(0), graph::Integer(NAN)}};
    c->exposed.near_plane = 0.1;
    c->exposed.far_plane = 0.05;
    update(c);
    EXPECT_EQ(double(c->display_resolution[0]), 8);
    EXPECT_EQ(double(c->display_resolution[1]), 8);
    EXPECT_DOUBLE_EQ(c->exposed.far_plane, 0.1);
    c->exposed.far_plane = NAN;
    update(c);
    EXPECT_DOUBLE_EQ(c->exposed.far_plane, 0.1);
    EXPECT_FALSE(c->had_camera_control);
}

TEST_F(Camera_Node, AnglesWrapInOneStepAndBasisFollows) {
    Node_Camera* c = make<Node_Camera>();
    struct Case {
        double pitch, yaw;
        double want_pitch, want_yaw;
    };
    const Case cases[] = {
        {200, -400, -159.998, 319.998}, {0, 0, 0, 0}, {-179.999, 359.998, -179.999, 359.998},
        {NAN, INFINITY, 0, 0},          {1e20, -1e20, 0, 0},  // huge angles wrap at once (values checked for range)
    };
    for (const Case& k : cases) {
        c->pitch = k.pitch;
        c->yaw = k.yaw;
        c->roll = 0;
        nodes::wrap_camera_angles(c);
        EXPECT_GE(c->pitch, -179.999);
        EXPECT_LT(c->pitch, 179.999);
        EXPECT_GE(c->yaw, -359.999);
        EXPECT_LT(c->yaw, 359.999);
        if (std::fabs(k.pitch) < 1e10 || !std::isfinite(k.pitch)) {
            EXPECT_NEAR(c->pitch, k.want_pitch, 1e-9) << k.pitch;
            EXPECT_NEAR(c->yaw, k.want_yaw, 1e-9) << k.yaw;
        }
    }
    c->pitch = c->yaw = c->roll = 0;
    nodes::wrap_camera_angles(c);
    expect_v3(c->forward, {0, 1, 0});
    expect_v3(c->right, {1, 0, 0});
    expect_v3(c->up, {0, 0, 1});
    c->pitch = 30;
    nodes::wrap_camera_angles(c);
    expect_v3(c->forward, {0, 0.8660254, 0.5});
    expect_v3(c->up, {0, -0.5, 0.8660254});
    c->pitch = 0;
    c->yaw = 90;
    nodes::wrap_camera_angles(c);
    expect_v3(c->forward, {-1, 0, 0});
}

TEST_F(Camera_Node, OrientationFromADirectionIsOrthonormal) {
    Node_Camera* c = make<Node_Camera>();
    struct Case {
        V3 direction, hint;
        double roll;
        V3 right, up;
        double pitch, yaw;
    };
    const double h = std::sqrt(0.5);
    const Case cases[] = {
        {{0, 1, 1}, {0, 0, 1}, 0, {1, 0, 0}, {0, -h, h}, 45, 0},        // looks 45 degrees up
        {{0, 0, 5}, {0, 0, 1}, 0, {1, 0, 0}, {0, -1, 0}, 90, 0},        // along the hint: straight up
        {{0, 0, -1}, {0, 0, 2}, 0, {1, 0, 0}, {0, 1, 0}, -90, 0},       // straight down
        {{-1, 0, 0}, {0, 0, 1}, 0, {0, 1, 0}, {0, 0, 1}, 0, 90},
        {{0, 1, 0}, {0, 0, 1}, 90, {0, 0, -1}, {1, 0, 0}, 0, 0},      // a positive roll turns right towards -up
    };
    for (const Case& k : cases) {
        c->roll = k.roll;
        nodes::camera_set_orientation(c, k.direction, k.hint);
        expect_v3(c->right, k.right);
        expect_v3(c->up, k.up);
        EXPECT_NEAR(c->pitch, k.pitch, 1e-6);
        EXPECT_NEAR(c->yaw, k.yaw, 1e-6);
        EXPECT_DOUBLE_EQ(c->roll, k.roll);
        const V3& f = c->forward;
        EXPECT_NEAR(f[0] * f[0] + f[1] * f[1] + f[2] * f[2], 1, 1e-12);
    }
    // A zero direction leaves the camera as it was.
    const V3 before = c->forward;
    nodes::camera_set_orientation(c, {0, 0, 0}, {0, 0, 1});
    EXPECT_EQ(c->forward, before);
}

TEST_F(Camera_Node, LookAtControllerAndHandOver) {
    Node_Camera* c = make<Node_Camera>();
    auto* look = make<Node_Camera_Utility_Look_At>();
    look->focus_position = {0, 10, 0};
    look->camera_position = {0, 0, 0};
    look->field_of_view = 35;
    graph::link_pin(look->node.outputs[0], c->node.inputs[0]);
    update(c);
    EXPECT_TRUE(c->had_camera_control);
    expect_v3(c->position, {0, 0, 0});
    expect_v3(c->forward, {0, 1, 0});
    EXPECT_DOUBLE_EQ(c->pending_distance, 10);
    EXPECT_DOUBLE_EQ(c->exposed.field_of_view, 35);
    EXPECT_EQ(list(c, "Transform"),
              (std::vector<std::string>{"#text Position: 0.000 m, 0.000 m, 0.000 m", "#text Yaw: 0.000 \u00b0",
                                        "#text Pitch: 0.000 \u00b0", "exposed.roll", "exposed.near_plane",
                                        "exposed.far_plane", "#camera_use"}));

    look->coordinate_space = Camera_Coordinate_Space::Fixed_Orientation;
    look->pitch = 95;
    look->yaw = 400;
    look->camera_radius = NAN;
    update(c);
    EXPECT_NEAR(look->pitch, -84.998, 1e-9);  // written back into the Look At node
    EXPECT_NEAR(look->yaw, -320, 1e-9);
    EXPECT_DOUBLE_EQ(look->camera_radius, 0.001);
    EXPECT_NEAR(c->pitch, -84.998, 1e-9);
    EXPECT_NEAR(c->yaw, -320, 1e-9);
    EXPECT_NEAR(c->pending_distance, 0.001, 1e-12);
    look->camera_radius = 4;
    look->pitch = 0;
    look->yaw = 0;
    update(c);
    expect_v3(c->position, {0, 6, 0});

    // Unlinking leaves the camera where the controller put it.
    graph::unlink_pin(c->node.inputs[0]);
    update(c);
    EXPECT_FALSE(c->had_camera_control);
    expect_v3(c->exposed.position, {0, 6, 0});
    expect_v3(c->position, {0, 6, 0});
    EXPECT_DOUBLE_EQ(c->distance, 4);
    EXPECT_EQ(list(c, "Transform"), (std::vector<std::string>{"exposed.position", "exposed.yaw", "exposed.pitch",
                                                              "exposed.roll", "exposed.near_plane",
                                                              "exposed.far_plane"}));
}

TEST_F(Camera_Node, ImportedCameraControlsPlacement) {
    Node_Camera* c = make<Node_Camera>();
    auto* import = make<nodes::Node_Import>();
    cindrova_simulator::Asset asset;
    cindrova_simulator::Animated_Camera cam;
    cam.fov = 50;
    cam.near_plane = 0.5;
    cam.far_plane = 500;
    cam.film_dimensions[0] = 36;
    cam.film_dimensions[1] = 24;
    asset.cameras.push_back(cam);
    import->asset = &asset;
    graph::Output_Pin* first = nodes::node_import_add_camera_pin(import, "Cam");
    graph::Output_Pin* beyond = nodes::node_import_add_camera_pin(import, "Gone");
    graph::link_pin(first, c->node.inputs[0]);
    c->custom_clip_planes = false;
    update(c);
    expect_v3(c->forward, {1, 0, 0});
    expect_v3(c->right, {0, 0, 1});
    expect_v3(c->up, {0, 1, 0});
    EXPECT_NEAR(c->yaw, -90, 1e-4);
    EXPECT_NEAR(c->pitch, 0, 1e-4);
    EXPECT_NEAR(c->roll, -90, 1e-4);
    EXPECT_NEAR(c->field_of_view, 50, 1e-4);
    EXPECT_DOUBLE_EQ(c->near_plane, 0.5);
    EXPECT_DOUBLE_EQ(c->far_plane, 500);
    EXPECT_EQ(list(c, "Transform")[3], "#text Roll: -90.000 \u00b0");
    EXPECT_EQ(list(c, "Transform")[8], "#text Near clipping plane: 0.500 m");

    c->yaw_offset = 30;
    update(c);
    expect_v3(c->forward, {0.8660254, 0, -0.5});
    EXPECT_NEAR(c->pitch, -30, 1e-4);

    // Vertical sensor fit converts the field of view by the aspects of image and film.
    c->yaw_offset = 0;
    c->sensor_fit = nodes::Camera_Sensor_Fit::Vertical;
    c->display_resolution = {{graph::Integer(300), graph::Integer(200)}};
    update(c);
    EXPECT_NEAR(c->field_of_view, 50, 1e-3);  // same aspect as the film
    c->display_resolution = {{graph::Integer(600), graph::Integer(200)}};
    update(c);
    EXPECT_NEAR(c->field_of_view, 2 * std::atan(std::tan(25 * M_PI / 180) * 2) * 180 / M_PI, 1e-3);

    // A pin beyond the asset's cameras, or no asset, leaves the exposed placement.
    graph::link_pin(beyond, c->node.inputs[0]);
    update(c);
    expect_v3(c->position, c->exposed.position);
    EXPECT_DOUBLE_EQ(c->yaw, c->exposed.yaw);
}

TEST_F(Camera_Node, ImportedCameraAnimationIsSampled) {
    Node_Camera* c = make<Node_Camera>();
    auto* import = make<nodes::Node_Import>();
    import->loop_animation = false;
    cindrova_simulator::Asset asset;
    asset.animations.push_back({"take", 10, 2, {0, 0.1f}, 0.1f});
    asset.curr_anim_index = 5;  // clamped to the last animation
    asset.timeline_time = 0.05;
    cindrova_simulator::Animated_Camera cam;
    kam::FBX_Transform a, b;
    b.translation = {2, 4, 6, 0};
    cam.global_transforms = {a, b};
    cam.fovs = {40, 60};
    asset.cameras.push_back(cam);
    import->asset = &asset;
    graph::link_pin(nodes::node_import_add_camera_pin(import, "Cam"), c->node.inputs[0]);
    update(c);
    expect_v3(c->position, {1, 2, 3});
    EXPECT_NEAR(c->field_of_view, 50, 1e-4);
    // The Import node's own transform applies on top.
    import->curr_xform.position = {10, 0, 0};
    update(c);
    expect_v3(c->position, {11, 2, 3});
}

TEST_F(Camera_Node, TabsByState) {
    Node_Camera* c = make<Node_Camera>();
    EXPECT_EQ(list(c, "General"), (std::vector<std::string>{"#camera_activate_and_copy", "locked"}));
    EXPECT_EQ(list(c, "Display"), (std::vector<std::string>{"exposed.projection", "exposed.field_of_view",
                                                            "display_resolution", "sensor_fit"}));
    c->exposed.projection = cindrova_simulator::Camera_Projection::Orthographic;
    EXPECT_EQ(list(c, "Display")[1], "exposed.orthographic_width");
    EXPECT_EQ(list(c, "Preview"), (std::vector<std::string>{"scale_to_fit", "display_scale_multiplier"}));
    EXPECT_EQ(list(c, "Backplate"), (std::vector<std::string>{"use_back_plate"}));
    c->use_back_plate = true;
    EXPECT_EQ(list(c, "Backplate"), (std::vector<std::string>{"use_back_plate", "#import_file", "backplate_blend_mode",
                                                              "animated_backplate"}));
    c->backplate_filename = "plate.png";
    c->animated_backplate = true;
    EXPECT_EQ(list(c, "Backplate"),
              (std::vector<std::string>{"use_back_plate", "#import_file", "backplate_blend_mode",
                                        "#set_resolution_from_backplate", "animated_backplate", "backplate_frame_rate",
                                        "backplate_first_frame"}));
    EXPECT_TRUE(list(c, "Other").empty());
    // Any listed key names a descriptor.
    for (const char* tab : {"General", "Transform", "Display", "Preview", "Backplate"}) {
        for (const std::string& k : list(c, tab)) {
            if (k[0] != '#') {
                EXPECT_TRUE(c->node.info->parameter_name_map.count(k)) << k;
            }
        }
    }
}

TEST_F(Camera_Node, DisplayWarnsWhenTheRenderAspectDiffers) {
    Node_Camera* c = make<Node_Camera>();
    auto* render = make<nodes::Node_Render>();
    graph::link_pin(c->node.outputs[0], render->node.inputs[0]);
    // Flipbook 2048 x 2048 over 8 x 8 cells: aspect 1, as the camera's 256 x 256.
    EXPECT_EQ(list(c, "Display")[2], "display_resolution");
    c->display_resolution = {{graph::Integer(512), graph::Integer(256)}};
    EXPECT_EQ(list(c, "Display")[2],
              "#attention display_resolution Camera's aspect ratio does not match Render node's aspect ratio");
    render->export_mode = nodes::Export_Image_Mode::Sequence;
    render->sizes.sprite_size = {{graph::Integer(200), graph::Integer(100)}};
    EXPECT_EQ(list(c, "Display")[2], "display_resolution");
}

TEST_F(Camera_Node, CopyCameraTakesTheEffectivePlacement) {
    Node_Camera* source = make<Node_Camera>();
    Node_Camera* destination = make<Node_Camera>();
    source->yaw = 12;
    source->position = {1, 2, 3};
    source->backplate_filename = "back.exr";
    source->locked = true;
    source->pending_distance = 77;
    nodes::copy_camera(destination, source);
    EXPECT_DOUBLE_EQ(destination->exposed.yaw, 12);
    EXPECT_EQ(destination->exposed.position, (V3{1, 2, 3}));
    EXPECT_EQ(destination->backplate_filename, "back.exr");
    EXPECT_FALSE(destination->locked);
    EXPECT_NE(destination->pending_distance, 77);
}

}  // namespace
}  // namespace nodes_test::camera
