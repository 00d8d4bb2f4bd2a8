#pragma once
// "Camera: Look At": plugs into a Camera node's "Control" input and says
// where the camera looks from and at, either from a fixed position or on a
// sphere around the focus (yaw, pitch and radius).
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace nodes {

enum class Camera_Coordinate_Space : uint8_t { Fixed_Position, Fixed_Orientation };
BASE_REFLECT_DECLARE(Camera_Coordinate_Space);

struct Node_Camera_Utility_Look_At {
    graph::Node node;
    std::array<double, 3> focus_position;  // metres
    double field_of_view;                  // degrees
    Camera_Coordinate_Space coordinate_space;
    std::array<double, 3> camera_position;  // metres, Fixed_Position
    double camera_radius;                   // metres, Fixed_Orientation
    double yaw;                             // degrees, Fixed_Orientation
    double pitch;                           // degrees, Fixed_Orientation
};
BASE_REFLECT_DECLARE(Node_Camera_Utility_Look_At);

void node_camera_look_at_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

// What the Camera update writes back into a Fixed_Orientation look-at each
// frame, so that the angles stay in range however far they are dragged:
// pitch into [-89.999, 89.999), yaw into [-360, 360), radius at least 0.001
// (a non-finite angle becomes 0, a NaN radius 0.001).
void wrap_look_at_orientation(Node_Camera_Utility_Look_At* look_at);

}  // namespace nodes
