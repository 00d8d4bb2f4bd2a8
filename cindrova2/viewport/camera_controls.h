#pragma once
// Steering the viewed Camera node: the view commands bound to keys (front,
// right, top, the opposite side, orbit, roll, zoom and pan steps, focus on
// the active node), the mouse in the three control schemes of the camera
// preferences with their status-bar hints, and first-person flight with
// W/A/S/D/Q/E. A locked camera, or one whose "Control" input is linked, is
// not moved.
#include <array>
#include <vector>

#include "kui/kui.h"
#include "kui/status_bar/status_bar.h"

namespace nodes {
struct Node_Camera;
}

namespace cindrova2 {

struct Project;
struct Camera_Transition;

// True when the camera's "Control" input is linked to a source (through
// subgraph boundaries).
bool camera_control_overridden(const nodes::Node_Camera* camera);

// a to b at t the short way round (angles in degrees).
double lerp_angle(double a, double b, double t);

// Starts a 0.3 s swing round the pivot towards the angles, `delay` seconds
// from now; camera_jump_to places its start 0.6 s in the past, so the next
// update lands on the angles at once.
void camera_transition_to(Camera_Transition* t, const nodes::Node_Camera* camera, double now, double pitch, double yaw,
                          double roll, double delay);
void camera_jump_to(Camera_Transition* t, const nodes::Node_Camera* camera, double now, double pitch, double yaw,
                    double roll);

// Zoom by steps: 0.95^steps of the distance (0.001 to 10000) round the pivot;
// an orthographic camera's width changes by -3 per step.
void camera_zoom_steps(nodes::Node_Camera* camera, double steps);
// First-person movement: x along right, y along forward (both horizontal
// parts), z straight up, `k` units per unit of v.
void camera_move(nodes::Node_Camera* camera, const std::array<double, 3>& v, double k);

// Performs the first of the view commands performed this frame (each taken
// when it acts); true when one did.
bool handle_camera_commands(kui::Context* ctx, Project* project, nodes::Node_Camera* camera);

// The mouse and keyboard navigation of a view (id, its interaction this
// frame) under the preferred control scheme, and its hints (to
// app().viewport.camera_hints); true when the camera moved.
bool camera_navigation(kui::Context* ctx, kui::Id id, kui::Interaction in, Project* project,
                       nodes::Node_Camera* camera);

}  // namespace cindrova2
