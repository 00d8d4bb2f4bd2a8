// Camera: Look At: its listing and the wrapping of its orientation.
#include <cmath>

#include "cindrova2/nodes/node_camera_utility_look_at.h"
#include "cindrova2/nodes/tests/scene_test.h"

namespace nodes_test {
namespace {

using nodes::Camera_Coordinate_Space;
using nodes::Node_Camera_Utility_Look_At;
using Rows = std::vector<std::string>;

TEST_F(Scene_Kinds, LookAtListsTheKeysOfItsSpace) {
    auto* look = add<Node_Camera_Utility_Look_At>();
    EXPECT_EQ(look->camera_position, (std::array<double, 3>{14.3386, -24.0967, 6.7067}));
    EXPECT_EQ(listing(&look->node, "any"),
              (Rows{"focus_position", "field_of_view", "coordinate_space", "camera_position"}));
    look->coordinate_space = Camera_Coordinate_Space::Fixed_Orientation;
    EXPECT_EQ(listing(&look->node, ""),
              (Rows{"focus_position", "field_of_view", "coordinate_space", "camera_radius", "yaw", "pitch"}));
}

TEST_F(Scene_Kinds, LookAtOrientationWrapsIntoRange) {
    struct Case {
        double pitch, yaw, radius;
        double out_pitch, out_yaw, out_radius;
    };
    const Case cases[] = {
        {-3.5, 30.5, 28.831, -3.5, 30.5, 28.831},     // in range: unchanged
        {89.999, 360, 0, -89.999, -360, 0.001},       // the top ends wrap to the bottom ones
        {90.5, 400, -5, -89.498, -320, 0.001},        // past the top: around
        {-95, -370, 2, 84.998, 350, 2},               // below the bottom: around the other way
        {-89.999, -360, 1e-4, -89.999, -360, 0.001},  // the bottom ends stay
        {269.997, 1080, 5, -89.999, -360, 5},         // whole turns
        {NAN, INFINITY, NAN, 0, 0, 0.001},            // what is not a number starts over
    };
    auto* look = add<Node_Camera_Utility_Look_At>();
    for (const Case& c : cases) {
        look->pitch = c.pitch;
        look->yaw = c.yaw;
        look->camera_radius = c.radius;
        nodes::wrap_look_at_orientation(look);
        EXPECT_NEAR(look->pitch, c.out_pitch, 1e-9) << c.pitch;
        EXPECT_NEAR(look->yaw, c.out_yaw, 1e-9) << c.yaw;
        EXPECT_DOUBLE_EQ(look->camera_radius, c.out_radius);
        EXPECT_GE(look->pitch, -89.999);
        EXPECT_LT(look->pitch, 89.999);
        EXPECT_GE(look->yaw, -360);
        EXPECT_LT(look->yaw, 360);
    }
}

}  // namespace
}  // namespace nodes_test
