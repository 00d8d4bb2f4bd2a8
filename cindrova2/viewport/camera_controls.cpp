#include "cindrova2/viewport/camera_controls.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>

#include "base/math.h"
#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/overlay/overlay.h"
#include "cindrova2/project/project.h"
#include "cindrova2/viewport/viewport.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "kui/io.h"

namespace cindrova2 {

namespace {

constexpr double TRANSITION_SECONDS = 0.3;
constexpr double ANGLE_STEP = 15;

bool down(const kui::Io& io, kui::Mouse_Button b) { return io.mouse_down & kui::bit(b); }
bool held_modifier(const kui::Io& io, kui::Modifier_Key m) { return io.modifiers & kui::bit(m); }

base::DVec3 pivot_of(const nodes::Node_Camera* c) {
    return {c->position[0] + c->forward[0] * c->distance, c->position[1] + c->forward[1] * c->distance,
            c->position[2] + c->forward[2] * c->distance};
}

void start(Camera_Transition* t, const nodes::Node_Camera* c, double origin, double pitch, double yaw, double roll) {
    t->active = true;
    t->origin_time = origin;
    t->pivot = pivot_of(c);
    t->from_distance = t->to_distance = c->distance;
    t->from_pitch = c->pitch;
    t->from_yaw = c->yaw;
    t->from_roll = c->roll;
    t->to_pitch = pitch;
    t->to_yaw = yaw;
    t->to_roll = roll;
}

// The active node's point the camera turns to: the first of its position
// parameters it has.
bool focus_point(Project* p, base::DVec3* out) {
    if (!p || !p->graph) return false;
    graph::Node* n = graph::find_node_by_id_recursive(p->graph, p->graph->active_node_id);
    if (!n) return false;
    for (std::string_view key :
         {"position", "ambient_position", "light_source_position", "light_position", "curr_xform.position"}) {
        base::DVec3 v{};
        bool all = true;
        for (int i = 0; i < 3 && all; i++)
            all = get_node_f64(n, std::string(key) + "." + std::to_string(i), &v[size_t(i)]);
        if (all) {
            *out = v;
            return true;
        }
    }
    return false;
}

void focus_on_active(Project* p, nodes::Node_Camera* c) {
    base::DVec3 target;
    if (!focus_point(p, &target)) return;
    const base::DVec3 d{target[0] - c->position[0], target[1] - c->position[1], target[2] - c->position[2]};
    const double len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    if (!(len > 0)) return;
    nodes::camera_set_orientation(c, {d[0] / len, d[1] / len, d[2] / len}, {0, 0, 1});
    c->exposed.pitch = c->pitch;
    c->exposed.yaw = c->yaw;
    nodes::node_camera_update(&c->node);
}

void pan_step(nodes::Node_Camera* c, const std::array<double, 3>& axis, double sign) {
    const double step = std::max(0.1 * c->distance, 0.001);
    for (size_t i = 0; i < 3; i++) c->exposed.position[i] += sign * step * axis[i];
    nodes::node_camera_update(&c->node);
}

void hint(std::string_view keys, std::string_view action) {
    kui_status_bar::add_item(app().viewport.camera_hints, keys, action);
}

void hints(const kui::Io& io, Camera_Control_Kind kind) {
    const bool none = io.mouse_down == 0;
    switch (kind) {
    case Camera_Control_Kind::Default:
        if (!held_modifier(io, kui::Modifier_Key::Ctrl)) {
            if (none || down(io, kui::Mouse_Button::Left)) hint("Left Click", "Camera Rotate");
            if (none || down(io, kui::Mouse_Button::Middle)) hint("Middle Click", "Camera Pan");
            if (none || down(io, kui::Mouse_Button::Right)) {
                hint("Right Click", "Camera Rotate First Person");
                hint("Right Click+W/A/S/D", "Camera Pan in X-Y plane");
                hint("Right Click+Q/E", "Camera Pan in Z plane");
            }
        }
        hint("Ctrl+Left Click", "Camera Zoom");
        break;
    case Camera_Control_Kind::Blender:
        if (io.modifiers == 0) hint("Middle Click", "Camera Rotate");
        if (io.modifiers == 0 || held_modifier(io, kui::Modifier_Key::Ctrl)) hint("Ctrl+Middle Click", "Camera Zoom");
        if (io.modifiers == 0 || held_modifier(io, kui::Modifier_Key::Shift)) hint("Shift+Middle Click", "Camera Pan");
        break;
    case Camera_Control_Kind::Industry_Compatible:
        if (none || down(io, kui::Mouse_Button::Left)) hint("Alt+Left Click", "Camera Rotate");
        if (none || down(io, kui::Mouse_Button::Middle)) hint("Alt+Middle Click", "Camera Pan");
        if (none || down(io, kui::Mouse_Button::Right)) hint("Alt+Right Click", "Camera Zoom");
        break;
    }
}

// Whether a key bound to the command is held (the first-person moves act
// while their keys are down, not once per press).
bool command_held(const kui::Context* ctx, std::string_view command) {
    for (const kui::Shortcut_Item& item : ctx->io.shortcuts.registered)
        if (item.command == command && item.key_stroke.key != kui::Key::Invalid &&
            ctx->io.key_down.has(item.key_stroke.key))
            return true;
    return false;
}

// The mouse's turn in degrees: both axes subtract, the vertical one flipped
// when the preference inverts it.
std::array<double, 2> orbit_degrees(double dx, double dy) {
    const double k = app().camera.orbit_sensitivity_degrees;
    const double y = app().config.store->orbit_invert_y ? -dy : dy;
    return {-dx * k, -y * k};
}

// Turns the camera about itself (first-person look), then moves it along
// the held move commands and the keys W/A/S/D/Q/E.
bool fly(kui::Context* ctx, nodes::Node_Camera* c, double dx, double dy, double speed) {
    bool moved = false;
    if (dx != 0 || dy != 0) {
        const std::array<double, 2> turn = orbit_degrees(dx, dy);
        c->exposed.yaw += turn[0];
        c->exposed.pitch += turn[1];
        nodes::node_camera_update(&c->node);
        moved = true;
    }
    if (c->locked) return moved;
    const auto held = [&](std::string_view command) { return command_held(ctx, command) ? 1.0 : 0.0; };
    const double up = held("camera_move_up") - held("camera_move_down");
    const double right = held("camera_move_right") - held("camera_move_left");
    const double forward = held("camera_move_forward") - held("camera_move_backward");
    if (up != 0 || right != 0 || forward != 0) {
        for (size_t i = 0; i < 3; i++)
            c->exposed.position[i] += speed * (up * c->up[i] + right * c->right[i] + forward * c->forward[i]);
        nodes::node_camera_update(&c->node);
        moved = true;
    }
    const kui::Key_Set& keys = ctx->io.key_down;
    const auto key = [&](kui::Key k) { return keys.has(k) ? 1.0 : 0.0; };
    std::array<double, 3> v{key(kui::Key::D) - key(kui::Key::A), key(kui::Key::W) - key(kui::Key::S),
                            key(kui::Key::E) - key(kui::Key::Q)};
    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (len > 0) {
        for (double& x : v) x /= len;
        camera_move(c, v, speed * app().camera.pan_sensitivity);
        moved = true;
    }
    return moved;
}

}  // namespace

bool camera_control_overridden(const nodes::Node_Camera* camera) {
    if (!camera) return false;
    graph::Input_Pin* control = graph::find_input_pin(const_cast<graph::Node*>(&camera->node), "Control");
    if (!control) return false;
    for (graph::Pin* link : control->base.raw_links)
        if (graph::resolve_pin_passthrough(link, false)) return true;
    return false;
}

double lerp_angle(double a, double b, double t) {
    if (std::abs(a - b) >= 180) {
        double& larger = a > b ? a : b;
        while (larger < 0) larger += 360;
        larger = std::fmod(larger, 360.0) - 360;
    }
    return a * (1 - t) + b * t;
}

void camera_transition_to(Camera_Transition* t, const nodes::Node_Camera* camera, double now, double pitch, double yaw,
                          double roll, double delay) {
    start(t, camera, now + delay, pitch, yaw, roll);
}

void camera_jump_to(Camera_Transition* t, const nodes::Node_Camera* camera, double now, double pitch, double yaw,
                    double roll) {
    start(t, camera, now - 2 * TRANSITION_SECONDS, pitch, yaw, roll);
}

void camera_zoom_steps(nodes::Node_Camera* c, double steps) {
    if (!c || c->locked || steps == 0 || !std::isfinite(steps)) return;
    if (c->projection == cindrova_simulator::Camera_Projection::Orthographic) {
        c->exposed.orthographic_width += -3 * steps;
    } else {
        const base::DVec3 pivot = pivot_of(c);
        const double d = std::clamp(std::pow(0.95, steps) * c->distance, 0.001, 10000.0);
        for (size_t i = 0; i < 3; i++) c->exposed.position[i] = pivot[i] - c->forward[i] * d;
        c->distance = c->pending_distance = d;
    }
    c->moved_by_input = true;
    nodes::node_camera_update(&c->node);
}

void camera_move(nodes::Node_Camera* c, const std::array<double, 3>& v, double k) {
    c->exposed.position[0] += k * (v[1] * c->forward[0] + v[0] * c->right[0]);
    c->exposed.position[1] += k * (v[1] * c->forward[1] + v[0] * c->right[1]);
    c->exposed.position[2] += k * (v[1] * c->forward[2] + v[0] * c->right[2] + v[2]);
    nodes::node_camera_update(&c->node);
}

bool handle_camera_commands(kui::Context* ctx, Project* p, nodes::Node_Camera* c) {
    if (!p || !c || c->locked || camera_control_overridden(c)) return false;
    const auto take = [&](std::string_view command) { return kui::command_triggered(ctx, command); };
    Camera_Transition* t = &p->camera_transition;
    const double now = ctx->current_time;
    if (take("focus-camera-on-active")) {
        focus_on_active(p, c);
    } else if (take("camera-front")) {
        camera_transition_to(t, c, now, 0, 180, 0, 0);
    } else if (take("camera-right")) {
        camera_transition_to(t, c, now, 0, 90, 0, 0);
    } else if (take("camera-top")) {
        camera_transition_to(t, c, now, -90, 0, 0, 0);
    } else if (take("camera-roll-right")) {
        camera_transition_to(t, c, now, std::abs(c->pitch) > 75 ? c->pitch + 180 : c->pitch, c->yaw + 180, c->roll, 0);
    } else if (take("camera-orbit-left")) {
        camera_jump_to(t, c, now, c->pitch, c->yaw - ANGLE_STEP, c->roll);
    } else if (take("camera-orbit-right")) {
        camera_jump_to(t, c, now, c->pitch, c->yaw + ANGLE_STEP, c->roll);
    } else if (take("camera-orbit-up")) {
        camera_jump_to(t, c, now, c->pitch - ANGLE_STEP, c->yaw, c->roll);
    } else if (take("camera-orbit-down")) {
        camera_jump_to(t, c, now, c->pitch + ANGLE_STEP, c->yaw, c->roll);
    } else if (take("camera-zoom-in")) {
        camera_zoom_steps(c, 1);
    } else if (take("camera-zoom-out")) {
        camera_zoom_steps(c, -1);
    } else if (take("camera-roll-ccw")) {
        camera_jump_to(t, c, now, c->pitch, c->yaw, c->roll - ANGLE_STEP);
    } else if (take("camera-roll-cw")) {
        camera_jump_to(t, c, now, c->pitch, c->yaw, c->roll + ANGLE_STEP);
    } else if (take("camera-pan-left")) {
        pan_step(c, c->right, -1);
    } else if (take("camera-pan-right")) {
        pan_step(c, c->right, 1);
    } else if (take("camera-pan-up")) {
        pan_step(c, c->up, 1);
    } else if (take("camera-pan-down")) {
        pan_step(c, c->up, -1);
    } else {
        return false;
    }
    return true;
}

bool camera_navigation(kui::Context* ctx, kui::Id id, kui::Interaction in, Project* p, nodes::Node_Camera* c) {
    if (!c) return false;
    const kui::Io& io = ctx->io;
    const Preference_Store& prefs = *app().config.store;
    const bool hot = ctx->hover_id == id || ctx->active_id == id;
    if (hot) {
        if (camera_control_overridden(c)) {
            hint("Camera Control is Overridded", "");
            return false;
        }
        if (c->locked) {
            hint("Camera is Locked", "");
            return false;
        }
        hints(io, prefs.control_kind);
    }
    if (c->locked || camera_control_overridden(c)) return false;
    const bool shift = held_modifier(io, kui::Modifier_Key::Shift);
    const bool ctrl = held_modifier(io, kui::Modifier_Key::Ctrl);
    const bool alt = held_modifier(io, kui::Modifier_Key::Alt);
    const double speed = prefs.control_kind == Camera_Control_Kind::Default && shift ? 0.02 : 0.1;
    double dx = io.mouse_delta[0], dy = io.mouse_delta[1];
    if (prefs.zoom_invert_direction_mouse) dx = -dx, dy = -dy;
    // The wheel: 0.05 zoom steps per unit of scroll (vertical, horizontal
    // with Shift), so a notch of 40 units is two steps.
    double wheel = 0;
    if (ctx->hover_id == id) wheel = 0.05 * (shift ? io.scroll_delta[0] : io.scroll_delta[1]);
    if (prefs.zoom_invert_direction_wheel) wheel = -wheel;
    const bool dragging = ctx->active_id == id && (in & kui::Interaction_Bit::Held);
    // A hovered manipulator takes the plain drags of the Default and Blender
    // schemes; the Alt gestures of the industry scheme stay with the camera.
    const bool manipulating =
        overlay::context().manip_hover_latch && prefs.control_kind != Camera_Control_Kind::Industry_Compatible;
    const bool mouse_moved = dx != 0 || dy != 0;
    const double drag_zoom = (prefs.zoom_axis == Camera_Zoom_Axis::Vertical ? -dy : dx) / 20;
    const auto orbit = [&] {
        if (manipulating || !mouse_moved) return false;
        const std::array<double, 2> turn = orbit_degrees(dx, dy);
        camera_orbit(c, turn[0], turn[1]);
        return true;
    };
    const auto pan = [&] {
        if (manipulating || !mouse_moved) return false;
        camera_pan(c, -speed * dx, speed * dy);
        return true;
    };
    double zoom = wheel;
    bool moved = false;
    if (dragging) {
        const bool left = down(io, kui::Mouse_Button::Left), middle = down(io, kui::Mouse_Button::Middle),
                   right = down(io, kui::Mouse_Button::Right);
        switch (prefs.control_kind) {
        case Camera_Control_Kind::Default:
            if (left && ctrl && zoom == 0)
                zoom = drag_zoom;
            else if (left)
                moved |= orbit();
            else if (middle)
                moved |= pan();
            else if (right && !manipulating)
                moved |= fly(ctx, c, dx, dy, speed);
            break;
        case Camera_Control_Kind::Blender:
            if (middle && !alt) {
                if (ctrl && zoom == 0)
                    zoom = drag_zoom;
                else if (shift)
                    moved |= pan();
                else
                    moved |= orbit();
            }
            break;
        case Camera_Control_Kind::Industry_Compatible:
            if (alt) {
                if (left)
                    moved |= orbit();
                else if (middle)
                    moved |= pan();
                else if (right && zoom == 0)
                    zoom = drag_zoom;
            }
            break;
        }
    }
    if (zoom != 0) {
        camera_zoom_steps(c, zoom);
        moved = true;
    }
    if (moved) {
        // A drag never runs out of the screen: the pointer stays hidden where
        // the button went down.
        kui::Io& mouse = ctx->io;
        if (ctx->active_id == id && !mouse.use_mouse_compatibility_mode) {
            mouse.mouse_cursor = kui::Mouse_Cursor::None;
            if (mouse.set_mouse_pos && mouse.set_mouse_pos(mouse.udata, mouse.mouse_pressed_pos))
                mouse.mouse_pos = mouse.mouse_pressed_pos;
        }
        if (p) p->camera_transition.active = false;
    }
    c->moved_by_input = moved;
    return moved;
}

}  // namespace cindrova2
