#include "cindrova2/viewport/camera_gizmo.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/math.h"
#include "cindrova2/app/app.h"
#include "cindrova2/config.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_traversal.h"
#include "cindrova2/viewport/camera_controls.h"
#include "cindrova2/project/project.h"
#include "graph/graph.h"
#include "kui/color_convert.h"
#include "kui/draw.h"
#include "kui/labels.h"
#include "kui/renderer/draw_list.h"
#include "kui/style.h"

namespace cindrova2 {

namespace {


constexpr double TRANSITION_SECONDS = 0.3;

struct Axis_Row {
    std::string_view label;
    base::DVec3 color;
    double pitch, yaw;
};
// +X, +Y, +Z, -X, -Y, -Z.
constexpr Axis_Row axis_rows[6] = {
    {"X", {1.0, 0.0, 0.24}, 0, 90},   {"Y", {0.0, 0.9, 0.0}, 0, 180}, {"Z", {0.0, 0.54, 1.0}, -90, 0},
    {"", {1.0, 0.0, 0.24}, 0, -90},   {"", {0.0, 0.9, 0.0}, 0, 0},    {"", {0.0, 0.54, 1.0}, 90, 0},
};

using base::normalized;

base::DVec3 pivot_of(const nodes::Node_Camera* c) {
    return base::add(c->position, base::scale(c->forward, c->distance));
}

// Puts the camera `distance` behind the pivot along its updated forward vector.
void keep_at_pivot(nodes::Node_Camera* c, const base::DVec3& pivot) {
    nodes::node_camera_update(&c->node);
    c->exposed.position = base::sub(pivot, base::scale(c->forward, c->distance));
    c->moved_by_input = true;
    nodes::node_camera_update(&c->node);
}

bool has_control_link(nodes::Node_Camera* c) {
    graph::Input_Pin* control = graph::find_input_pin(&c->node, "Control");
    return control && graph::first_linked_pin(&control->base) != nullptr;
}

// A round widget: the pointer is over it only inside the radius.
kui::Interaction circle_interaction(kui::Context* ctx, kui::Id id, std::array<double, 2> c, double radius) {
    const double dx = ctx->io.mouse_pos[0] - c[0], dy = ctx->io.mouse_pos[1] - c[1];
    const bool inside = dx * dx + dy * dy <= radius * radius;
    const int32_t r = int32_t(std::ceil(radius));
    const kui::Rect rect = inside ? kui::Rect{int32_t(std::floor(c[0])) - r, int32_t(std::floor(c[1])) - r, 2 * r + 2,
                                              2 * r + 2}
                                  : kui::Rect{0, 0, 0, 0};
    return kui::widget_interaction(ctx, id, rect, 0);
}

kui_renderer::Color to_color(const base::DVec3& rgb, double alpha) {
    const auto u8 = [](double v) { return uint8_t(std::lround(std::clamp(v, 0.0, 1.0) * 255.0)); };
    return {u8(rgb[0]), u8(rgb[1]), u8(rgb[2]), u8(alpha)};
}

}  // namespace

std::array<Gizmo_Axis, 6> gizmo_axes(const nodes::Node_Camera* camera) {
    const base::DVec3 f = normalized(camera->forward);
    const base::DVec3 right = normalized(base::cross(f, camera->up));
    const base::DVec3 up = base::cross(right, f);
    std::array<Gizmo_Axis, 6> axes;
    for (int i = 0; i < 3; ++i) {
        const base::DVec3 v = normalized(base::DVec3{right[size_t(i)], up[size_t(i)], f[size_t(i)]});
        for (int sign = 0; sign < 2; ++sign) {
            const int index = i + 3 * sign;
            const double k = sign ? -1.0 : 1.0;
            const Axis_Row& row = axis_rows[index];
            axes[size_t(index)] = {index, {k * v[0], -k * v[1]}, k * v[2], row.label, row.color, row.pitch, row.yaw};
        }
    }
    std::stable_sort(axes.begin(), axes.end(), [](const Gizmo_Axis& a, const Gizmo_Axis& b) { return a.depth > b.depth; });
    return axes;
}

void start_camera_transition(Camera_Transition* t, const nodes::Node_Camera* c, double now, double pitch, double yaw) {
    camera_transition_to(t, c, now, pitch, yaw, 0, 0);
}

void update_camera_transition(Camera_Transition* t, nodes::Node_Camera* c, double now) {
    if (!t->active || !c) return;
    const double u = std::clamp((now - t->origin_time) / TRANSITION_SECONDS, 0.0, 1.0);
    const double s = u * u * (3 - 2 * u);
    const auto mix = [s](double a, double b) { return a + (b - a) * s; };
    c->distance = c->pending_distance = mix(t->from_distance, t->to_distance);
    // Angles turn the short way round.
    c->exposed.pitch = lerp_angle(t->from_pitch, t->to_pitch, s);
    c->exposed.yaw = lerp_angle(t->from_yaw, t->to_yaw, s);
    c->exposed.roll = lerp_angle(t->from_roll, t->to_roll, s);
    keep_at_pivot(c, t->pivot);
    if (u >= 1) t->active = false;
}

void camera_gizmo_widget(kui::Context* ctx, nodes::Node_Camera* camera, const kui::Rect& view) {
    if (!camera || !app().config.store->viewport_flags[3]) return;
    kui::Io& io = ctx->io;
    const double r = std::floor(0.6 * double(ctx->style.font_sizes[size_t(kui::Font_Id::Font)]));
    const std::array<double, 2> centre{view.x + 6 * r, view.y + view.h - 6 * r};
    const auto marker_at = [&](const Gizmo_Axis& a) {
        return std::array<double, 2>{centre[0] + 4 * r * a.direction[0], centre[1] + 4 * r * a.direction[1]};
    };
    const std::array<Gizmo_Axis, 6> axes = gizmo_axes(camera);
    kui::push_clip_rect(ctx, view, true, kui::Widget_Flag::Square_Corners);
    const kui::Id gizmo_id = kui::push_id_label(ctx, "##camera-gizmo-widget");
    const auto marker_id = [&](const Gizmo_Axis& a) { return kui::get_id(ctx, "axis-" + std::to_string(a.index)); };

    bool dragging = false;
    if (!camera->locked && !has_control_link(camera)) {
        bool hovered = false, held = false;
        for (size_t k = axes.size(); k-- > 0;) {
            const Gizmo_Axis& a = axes[k];
            const kui::Id id = marker_id(a);
            const kui::Interaction in = circle_interaction(ctx, id, marker_at(a), 1.5 * r);
            hovered |= ctx->hover_id == id;
            held |= ctx->active_id == id;
            const bool released_here = (in & kui::Interaction_Bit::Clicked) &&
                                       (io.mouse_released & kui::bit(kui::Mouse_Button::Left));
            if (released_here && app().viewport.gizmo_drag_distance < 2.0 && app().current)
                start_camera_transition(&app().current->camera_transition, camera, ctx->current_time, a.target_pitch,
                                        a.target_yaw);
        }
        if (hovered) {
            dragging = held;
        } else {
            circle_interaction(ctx, gizmo_id, centre, 5.5 * r);
            dragging = ctx->active_id == gizmo_id || held;
        }
        if (!dragging) {
            app().viewport.gizmo_drag_distance = 0;
        } else {
            const double dx = io.mouse_delta[0], dy = io.mouse_delta[1];
            app().viewport.gizmo_drag_distance += std::sqrt(dx * dx + dy * dy);
            if (!io.use_mouse_compatibility_mode) {
                io.mouse_cursor = kui::Mouse_Cursor::None;
                if (io.set_mouse_pos && io.set_mouse_pos(io.udata, io.mouse_pressed_pos)) io.mouse_pos = io.mouse_pressed_pos;
            }
            const Preference_Store& p = *app().config.store;
            double mx = dx, my = dy;
            if (p.zoom_invert_direction_mouse) mx = -mx, my = -my;
            if (p.orbit_invert_y) my = -my;
            const base::DVec3 pivot = pivot_of(camera);
            const double k = app().camera.orbit_sensitivity_degrees;
            camera->exposed.pitch -= my * k;
            camera->exposed.yaw -= mx * k;
            keep_at_pivot(camera, pivot);
        }
    }

    // The hover disc: also over a locked camera's gizmo, and while dragging.
    const double mdx = io.mouse_pos[0] - centre[0], mdy = io.mouse_pos[1] - centre[1];
    const kui::Rect* clip = kui::current_clip(ctx);
    const bool over = ctx->hover_window == kui::current_window(ctx) && mdx * mdx + mdy * mdy <= 30.25 * r * r &&
                      (!clip || kui::point_in_rect(io.mouse_pos, *clip));
    kui_renderer::Renderer* rr = &ctx->renderer;
    const auto at = [](std::array<double, 2> p) { return kui_renderer::Vec2{float(p[0]), float(p[1])}; };
    if (dragging || over) kui_renderer::add_circle(rr, at(centre), float(5.5 * r), 0, {255, 255, 255, 100});

    kui_renderer::Font* font = ctx->style.font(kui::Font_Id::Font);
    for (size_t k = 0; k < axes.size(); ++k) {
        const Gizmo_Axis& a = axes[k];
        base::DVec3 rgb = a.color;
        double alpha = 255;
        if (k < 3) {
            std::array<double, 3> hsv = kui::rgb_to_hsv(rgb[0], rgb[1], rgb[2]);
            hsv[2] *= 0.5;
            rgb = kui::hsv_to_rgb(hsv[0], hsv[1], hsv[2]);
            alpha = 215;
        }
        if (!dragging && ctx->hover_id == marker_id(a)) rgb = {1, 1, 1}, alpha = 255;
        const kui_renderer::Color c = to_color(rgb, alpha);
        const std::array<double, 2> m = marker_at(a);
        if (!a.label.empty()) kui_renderer::add_line_aa(rr, at(centre), at(m), 3, c);
        kui_renderer::add_circle(rr, at(m), float(r), 0, c);
        if (!a.label.empty() && font) {
            const int32_t w = kui::text_width(a.label, font);
            const kui::Rect box{int32_t(std::lround(m[0] - r)), int32_t(std::lround(m[1] - r)), int32_t(2 * r), int32_t(2 * r)};
            kui::push_size(ctx, kui::Size_Id::Padding_X, kui::Unit(0));
            kui::draw_text_in_rect(ctx, {box.x + (box.w - w) / 2, box.y, w + 1, box.h}, a.label,
                                   {0x20, 0x22, 0x24, c.a}, kui::Font_Id::Font, kui::Widget_Flag::No_Truncate);
            kui::pop_size(ctx);
        }
    }
    kui::pop_id(ctx);
    kui::pop_clip_rect(ctx);
}

}  // namespace cindrova2
