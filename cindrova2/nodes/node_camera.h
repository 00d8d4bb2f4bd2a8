#pragma once
// The Camera node: the vantage point of the viewport and of exports. It keeps
// the user-edited placement (`exposed`) and the effective one that rendering
// uses; a controller linked into "Control" (a "Camera: Look At" node or an
// imported camera of an Import node) overrides the effective placement.
//
// Z is up. Yaw, pitch and roll 0 look along +Y with right +X and up +Z; a
// positive yaw turns towards -X, a positive pitch tilts forward up.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/enums_render.h"
#include "graph/graph.h"
#include "graph/types.h"

namespace nodes {

using f64 = double;

enum class Camera_Sensor_Fit : uint8_t { Horizontal, Vertical };
BASE_REFLECT_DECLARE(Camera_Sensor_Fit);

// The user-edited placement (orthographic width before field of view, pitch
// before roll before yaw: copies go field by field).
struct Node_Camera_Exposed {
    cindrova_simulator::Camera_Projection projection = cindrova_simulator::Camera_Projection::Perspective;
    std::array<f64, 3> position{};
    f64 orthographic_width = 0;
    f64 field_of_view = 0;
    f64 near_plane = 0;
    f64 far_plane = 0;
    f64 pitch = 0;
    f64 roll = 0;
    f64 yaw = 0;
};
BASE_REFLECT_DECLARE(Node_Camera_Exposed);

struct Node_Camera {
    graph::Node node;
    bool locked = false;
    Node_Camera_Exposed exposed;
    cindrova_simulator::Camera_Projection projection = cindrova_simulator::Camera_Projection::Perspective;
    std::array<f64, 3> position{};
    f64 field_of_view = 0;
    f64 orthographic_width = 0;
    f64 pitch = 0;
    f64 roll = 0;
    f64 yaw = 0;
    bool custom_clip_planes = false;
    f64 near_plane = 0;
    f64 far_plane = 0;
    Camera_Sensor_Fit sensor_fit = Camera_Sensor_Fit::Horizontal;
    graph::Image_Dimensions display_resolution;
    bool scale_to_fit = false;
    f64 display_scale_multiplier = 0;
    bool moved_by_input = false;
    bool had_camera_control = false;
    f64 distance = 0;
    f64 pending_distance = 0;
    std::array<f64, 3> forward{};
    std::array<f64, 3> right{};
    std::array<f64, 3> up{};
    f64 pitch_offset = 0;
    f64 roll_offset = 0;
    f64 yaw_offset = 0;
    bool use_back_plate = false;
    bool animated_backplate = false;
    std::string backplate_filename;
    graph::Integer backplate_frame_rate;
    graph::Integer backplate_first_frame;
    cindrova_simulator::Blend_Mode backplate_blend_mode = cindrova_simulator::Blend_Mode::Premultiplied_Alpha;
};
BASE_REFLECT_DECLARE(Node_Camera);

void node_camera_update(graph::Node* node);
void node_camera_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

// Copies the source's effective placement into the destination's user-edited
// parameters, with its display, navigation and backplate settings.
void copy_camera(Node_Camera* destination, const Node_Camera* source);

// x mod period in [0, period), for any finite x in one step; a non-finite x gives 0.
f64 angle_mod(f64 x, f64 period);
// ((x + offset) mod period) - offset, in [-offset, period - offset); a non-finite x gives 0.
f64 wrap_angle(f64 x, f64 offset, f64 period);

// Wraps the effective angles and recomputes forward, right and up.
void wrap_camera_angles(Node_Camera* camera);

// Orients the camera along a direction, keeping its roll. The basis is
// orthonormal; a direction along the up hint takes another hint (yaw 0, the
// camera looking straight up or down). A zero or non-finite direction changes
// nothing.
void camera_set_orientation(Node_Camera* camera, const std::array<f64, 3>& direction, const std::array<f64, 3>& up_hint);

}  // namespace nodes
