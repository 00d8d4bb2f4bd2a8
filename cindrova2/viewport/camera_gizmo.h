#pragma once
// The orientation gizmo in the bottom-left corner of a camera view: six
// markers for the world axes as the camera sees them. A click on a marker
// swings the camera round its pivot to look along that axis (a 0.3 s
// transition); a drag on the gizmo orbits the camera, the pointer held in
// place.
#include <array>
#include <string_view>

#include "cindrova2/app/app.h"
#include "kui/kui.h"

namespace nodes {
struct Node_Camera;
}

namespace cindrova2 {

struct Camera_Transition;

struct Gizmo_Axis {
    int index = 0;
    std::array<double, 2> direction{};   // on screen, y downwards
    double depth = 0;                    // positive: pointing away from the viewer
    std::string_view label;              // empty for the negative axes
    std::array<double, 3> color{};
    double target_pitch = 0, target_yaw = 0;
};

// The six markers as the camera sees them, farthest first.
std::array<Gizmo_Axis, 6> gizmo_axes(const nodes::Node_Camera* camera);

// The pointer travel of the gizmo drag going on (0 when none).

// Starts a swing of the camera round its pivot to the pitch and yaw, roll 0.
void start_camera_transition(Camera_Transition* t, const nodes::Node_Camera* camera, double now, double pitch,
                             double yaw);
// Plays a running transition at the time: distance and angles eased from the
// start to the target over 0.3 s, the camera kept at the pivot's distance.
void update_camera_transition(Camera_Transition* t, nodes::Node_Camera* camera, double now);

// Draws the gizmo over the view and handles its clicks and drags; nothing
// without a camera or with the gizmo preference off.
void camera_gizmo_widget(kui::Context* ctx, nodes::Node_Camera* camera, const kui::Rect& view);

}  // namespace cindrova2
