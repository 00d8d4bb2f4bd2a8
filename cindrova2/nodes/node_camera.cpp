#include "cindrova2/nodes/node_camera.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/math.h"
#include "base/reflect_define.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_camera_utility_look_at.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

BASE_REFLECT_ENUM(Camera_Sensor_Fit, Horizontal, Vertical)
BASE_REFLECT_RECORD(Node_Camera_Exposed,
                    (projection, position, orthographic_width, field_of_view, near_plane, far_plane, pitch, roll, yaw))
BASE_REFLECT_RECORD(Node_Camera,
                    (node, locked, exposed, projection, position, field_of_view, orthographic_width, pitch, roll, yaw,
                     custom_clip_planes, near_plane, far_plane, sensor_fit, display_resolution, scale_to_fit,
                     display_scale_multiplier, moved_by_input, had_camera_control, distance, pending_distance, forward,
                     right, up, pitch_offset, roll_offset, yaw_offset, use_back_plate, animated_backplate,
                     backplate_filename, backplate_frame_rate, backplate_first_frame, backplate_blend_mode))

namespace {

using cindrova_simulator::Blend_Mode;
using cindrova_simulator::Camera_Projection;

const graph::Parameter_Info node_camera_parameters[] = {
#include "cindrova2/nodes/tables/Node_Camera_parameters.inc"
};
#include "cindrova2/nodes/tables/Node_Camera_info.inc"

constexpr f64 TO_RADIANS = 0.017453292519943295;
constexpr f64 TO_DEGREES = 57.29577951308232;

Node_Camera* camera_data(graph::Node* node) { return graph::node_data<Node_Camera>(node); }

using base::cross;
using base::dot;
using base::length;
base::DVec3 scaled(const base::DVec3& a, f64 s) { return base::scale(a, s); }

// The output pin linked into "Control" (after passthrough pins), or null.
graph::Pin* controller_pin(Node_Camera* c) {
    graph::Input_Pin* control = graph::find_input_pin(&c->node, "Control");
    return control ? graph::first_linked_pin(&control->base) : nullptr;
}

enum class Controller { None, Look_At, Import, Other };

Controller controller_kind(graph::Pin* pin) {
    if (!pin) return Controller::None;
    const graph::Type_Id kind = pin->parent && pin->parent->info ? pin->parent->info->type : nullptr;
    if (kind == base::type_of<Node_Camera_Utility_Look_At>()) return Controller::Look_At;
    if (kind == base::type_of<Node_Import>()) return Controller::Import;
    return Controller::Other;
}

// The effective placement of one camera into the user-edited one of another (or its own).
void copy_effective_to_exposed(Node_Camera* dst, const Node_Camera* src) {
    dst->exposed.projection = src->projection;
    dst->exposed.position = src->position;
    dst->exposed.orthographic_width = src->orthographic_width;
    dst->exposed.field_of_view = src->field_of_view;
    dst->exposed.pitch = src->pitch;
    dst->exposed.roll = src->roll;
    dst->exposed.yaw = src->yaw;
    dst->exposed.near_plane = src->near_plane;
    dst->exposed.far_plane = src->far_plane;
}

void copy_exposed_to_effective(Node_Camera* c) {
    c->projection = c->exposed.projection;
    c->position = c->exposed.position;
    c->orthographic_width = c->exposed.orthographic_width;
    c->field_of_view = c->exposed.field_of_view;
    c->pitch = c->exposed.pitch;
    c->roll = c->exposed.roll;
    c->yaw = c->exposed.yaw;
    c->near_plane = c->exposed.near_plane;
    c->far_plane = c->exposed.far_plane;
}

void follow_look_at(Node_Camera* c, Node_Camera_Utility_Look_At* look) {
    c->exposed.field_of_view = look->field_of_view;
    switch (look->coordinate_space) {
    case Camera_Coordinate_Space::Fixed_Position: {
        c->position = look->camera_position;
        const base::DVec3 direction = {look->focus_position[0] - c->position[0],
                                       look->focus_position[1] - c->position[1],
                                       look->focus_position[2] - c->position[2]};
        camera_set_orientation(c, direction, {0, 0, 1});
        c->pending_distance = length(direction);
        break;
    }
    case Camera_Coordinate_Space::Fixed_Orientation: {
        wrap_look_at_orientation(look);
        c->pitch = look->pitch;
        c->yaw = look->yaw;
        wrap_camera_angles(c);
        for (size_t i = 0; i < 3; i++) c->position[i] = look->focus_position[i] - look->camera_radius * c->forward[i];
        const base::DVec3 d = {look->focus_position[0] - c->position[0], look->focus_position[1] - c->position[1],
                               look->focus_position[2] - c->position[2]};
        c->pending_distance = length(d);
        break;
    }
    }
}

using Mat4 = cindrova_simulator::Matrix4;

std::array<float, 3> normalized_column(const Mat4& m, int col) { return base::normalized(base::mat4_column3(m, col)); }

void follow_imported_camera(Node_Camera* c, graph::Pin* pin) {
    Node_Import* import = graph::node_data<Node_Import>(pin->parent);
    auto at = std::find(import->camera_pins.begin(), import->camera_pins.end(), graph::as_output(pin));
    if (at == import->camera_pins.end() || !import->asset) return;
    const size_t k = size_t(at - import->camera_pins.begin());
    if (k >= import->asset->cameras.size()) return;
    const cindrova_simulator::Animated_Camera& cam = import->asset->cameras[k];
    const cindrova_simulator::Animation* animation = current_animation(import->asset);

    auto convert = [&](float f) {
        if (c->sensor_fit != Camera_Sensor_Fit::Vertical) return f;
        const float w = float(c->display_resolution[0]), h = float(c->display_resolution[1]);
        const float image = w / std::max(h, 1.0f), film = cam.film_dimensions[0] / std::max(cam.film_dimensions[1], 1.0f);
        return float(2 * std::atan(std::tan(f * 0.5f * float(TO_RADIANS)) * image / film) * float(TO_DEGREES));
    };
    kam::FBX_Transform sampled = cam.global_transform;
    float fov = convert(cam.fov);
    if (!cam.global_transforms.empty() && animation) {
        const Animation_Frames f = get_animation_frames(
            import->asset->timeline_time, import->loop_animation, import->override_fps, float(import->fps),
            float(import->frame_offset), float(import->duration_offset), animation);
        const graph::i64 last = graph::i64(cam.global_transforms.size()) - 1;
        const size_t a = size_t(std::clamp<graph::i64>(f.a, 0, last)), b = size_t(std::clamp<graph::i64>(f.b, 0, last));
        sampled = lerp_transform(cam.global_transforms[a], cam.global_transforms[b], f.fraction);
        const float fa = convert(a < cam.fovs.size() ? cam.fovs[a] : cam.fov);
        const float fb = convert(b < cam.fovs.size() ? cam.fovs[b] : cam.fov);
        fov = fb * f.fraction + (1 - f.fraction) * fa;
    }
    const Import_TRS own = import_transform_to_trs(import->curr_xform);
    const Mat4 m = base::mat4_mul(trs_matrix(own.translation, own.rotation, own.scale),
                        cindrova_simulator::fbx_transform_to_matrix(sampled));
    // An imported camera looks along its local +X with local +Y up.
    std::array<float, 3> forward = normalized_column(m, 0), up = normalized_column(m, 1),
                         right = normalized_column(m, 2);
    auto turn = [](std::array<float, 3>* a, std::array<float, 3>* b, f64 degrees, float sign_a, float sign_b) {
        const float cs = float(std::cos(degrees * TO_RADIANS)), sn = float(std::sin(degrees * TO_RADIANS));
        const std::array<float, 3> x = *a, y = *b;
        for (size_t i = 0; i < 3; i++) {
            (*a)[i] = cs * x[i] + sign_a * sn * y[i];
            (*b)[i] = sign_b * sn * x[i] + cs * y[i];
        }
    };
    turn(&forward, &right, c->yaw_offset, -1, 1);  // about up
    turn(&forward, &up, c->pitch_offset, 1, -1);   // about right
    turn(&right, &up, c->roll_offset, -1, 1);      // about forward
    for (size_t i = 0; i < 3; i++) {
        c->forward[i] = forward[i];
        c->right[i] = right[i];
        c->up[i] = up[i];
    }
    c->position = {m[12], m[13], m[14]};
    c->field_of_view = fov;
    const f64 yaw = std::atan2(-c->forward[0], c->forward[1]);
    c->yaw = yaw * TO_DEGREES;
    c->pitch = std::atan2(c->forward[2], std::sqrt(c->up[2] * c->up[2] + c->right[2] * c->right[2])) * TO_DEGREES;
    c->roll = std::atan2(c->up[1] * std::sin(yaw) + c->up[0] * std::cos(yaw),
                         c->right[1] * std::sin(yaw) + c->right[0] * std::cos(yaw)) *
              TO_DEGREES;
    if (!c->custom_clip_planes) {
        c->near_plane = cam.near_plane;
        c->far_plane = cam.far_plane;
    }
}

std::string text_line(const char* format, f64 a) {
    char line[128];
    std::snprintf(line, sizeof line, format, a);
    return line;
}

f64 dimensions_aspect(const graph::Image_Dimensions& d) { return f64(d[0]) / f64(d[1]); }

}  // namespace

f64 angle_mod(f64 x, f64 period) {
    if (!std::isfinite(x)) return 0;
    f64 r = std::fmod(x, period);
    if (r < 0) r += period;
    return r >= period ? 0 : r;
}

f64 wrap_angle(f64 x, f64 offset, f64 period) { return std::isfinite(x) ? angle_mod(x + offset, period) - offset : 0; }

void wrap_camera_angles(Node_Camera* c) {
    c->pitch = wrap_angle(c->pitch, 179.999, 359.998);
    c->yaw = wrap_angle(c->yaw, 359.999, 719.998);
    c->roll = wrap_angle(c->roll, 359.999, 719.998);
    const f64 y = c->yaw * TO_RADIANS, p = c->pitch * TO_RADIANS, r = c->roll * TO_RADIANS;
    const f64 cy = std::cos(y), sy = std::sin(y), cp = std::cos(p), sp = std::sin(p), cr = std::cos(r),
              sr = std::sin(r);
    c->forward = {-cp * sy, cp * cy, sp};
    c->right = {cy * cr - sp * sy * sr, sp * cy * sr + sy * cr, -sr * cp};
    c->up = {sy * cr * sp + cy * sr, sy * sr - cy * cr * sp, cp * cr};
}

void camera_set_orientation(Node_Camera* c, const std::array<f64, 3>& d, const std::array<f64, 3>& u) {
    c->roll = wrap_angle(c->roll, 359.999, 719.998);
    const f64 dl = length(d);
    if (!(dl > 0) || !std::isfinite(dl)) return;
    const base::DVec3 forward = scaled(d, 1 / dl);
    const f64 ul = length(u);
    base::DVec3 hint = ul > 0 && std::isfinite(ul) ? scaled(u, 1 / ul) : base::DVec3{0, 0, 1};
    base::DVec3 right = cross(forward, hint);
    if (length(right) < 1e-9) {
        // Along the hint: looking straight up or down keeps yaw 0 (right +X);
        // any other direction takes Z as its hint.
        hint = std::fabs(forward[2]) > 0.5 ? base::DVec3{0, forward[2] > 0 ? -1.0 : 1.0, 0} : base::DVec3{0, 0, 1};
        right = cross(forward, hint);
    }
    right = scaled(right, 1 / length(right));
    base::DVec3 up = cross(right, forward);
    // Rotate right and up about forward by the roll (Rodrigues; forward is
    // perpendicular to both, so the axial term vanishes).
    const f64 r = c->roll * TO_RADIANS, cr = std::cos(r), sr = std::sin(r);
    const base::DVec3 kr = cross(forward, right), ku = cross(forward, up);
    for (size_t i = 0; i < 3; i++) {
        const f64 ri = right[i] * cr + kr[i] * sr, ui = up[i] * cr + ku[i] * sr;
        right[i] = ri;
        up[i] = ui;
    }
    c->forward = forward;
    c->right = right;
    c->up = up;
    const f64 yaw = std::atan2(right[1], right[0]);
    const f64 pitch = std::atan2(std::sin(yaw) * up[0] - std::cos(yaw) * up[1],
                                 std::cos(yaw) * forward[1] - std::sin(yaw) * forward[0]);
    c->yaw = yaw * TO_DEGREES;
    c->pitch = pitch * TO_DEGREES;
}

void copy_camera(Node_Camera* dst, const Node_Camera* src) {
    copy_effective_to_exposed(dst, src);
    dst->display_resolution = src->display_resolution;
    dst->scale_to_fit = src->scale_to_fit;
    dst->display_scale_multiplier = src->display_scale_multiplier;
    dst->distance = src->distance;
    dst->forward = src->forward;
    dst->right = src->right;
    dst->up = src->up;
    dst->use_back_plate = src->use_back_plate;
    dst->backplate_frame_rate = src->backplate_frame_rate;
    dst->backplate_first_frame = src->backplate_first_frame;
    if (dst != src) dst->backplate_filename = src->backplate_filename;
}

void node_camera_update(graph::Node* node) {
    Node_Camera* c = camera_data(node);
    for (int i = 0; i < 2; i++)
        if (!(c->display_resolution[i] >= 8)) c->display_resolution[i] = 8;
    if (!(c->exposed.far_plane >= c->exposed.near_plane)) c->exposed.far_plane = c->exposed.near_plane;
    graph::Pin* pin = controller_pin(c);
    if (!pin && c->had_camera_control) {
        copy_effective_to_exposed(c, c);
        c->distance = c->pending_distance;
    }
    copy_exposed_to_effective(c);
    wrap_camera_angles(c);
    switch (controller_kind(pin)) {
    case Controller::Look_At: follow_look_at(c, graph::node_data<Node_Camera_Utility_Look_At>(pin->parent)); break;
    case Controller::Import: follow_imported_camera(c, pin); break;
    case Controller::None:
    case Controller::Other: break;
    }
    c->had_camera_control = pin != nullptr;
}

void node_camera_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* r) {
    Node_Camera* c = camera_data(node);
    const Controller controller = controller_kind(controller_pin(c));
    if (tab == "General") {
        r->emplace_back("#camera_activate_and_copy");
        r->emplace_back("locked");
    } else if (tab == "Transform") {
        auto placement_lines = [&] {
            char line[160];
            std::snprintf(line, sizeof line, "#text Position: %.3f m, %.3f m, %.3f m", c->position[0], c->position[1],
                          c->position[2]);
            r->emplace_back(line);
            r->push_back(text_line("#text Yaw: %.3f \u00b0", c->yaw));
            r->push_back(text_line("#text Pitch: %.3f \u00b0", c->pitch));
        };
        switch (controller) {
        case Controller::None:
            for (const char* k : {"exposed.position", "exposed.yaw", "exposed.pitch", "exposed.roll",
                                  "exposed.near_plane", "exposed.far_plane"})
                r->emplace_back(k);
            break;
        case Controller::Look_At:
            placement_lines();
            for (const char* k : {"exposed.roll", "exposed.near_plane", "exposed.far_plane", "#camera_use"})
                r->emplace_back(k);
            break;
        case Controller::Import:
            placement_lines();
            r->push_back(text_line("#text Roll: %.3f \u00b0", c->roll));
            for (const char* k : {"yaw_offset", "pitch_offset", "roll_offset", "custom_clip_planes"})
                r->emplace_back(k);
            if (c->custom_clip_planes) {
                r->emplace_back("exposed.near_plane");
                r->emplace_back("exposed.far_plane");
            } else {
                r->push_back(text_line("#text Near clipping plane: %.3f m", c->near_plane));
                r->push_back(text_line("#text Far clipping plane: %.3f m", c->far_plane));
            }
            r->emplace_back("#camera_use");
            break;
        case Controller::Other: r->emplace_back("#camera_use"); break;
        }
    } else if (tab == "Display") {
        r->emplace_back("exposed.projection");
        if (c->exposed.projection == Camera_Projection::Orthographic)
            r->emplace_back("exposed.orthographic_width");
        else if (controller != Controller::None)
            r->push_back(text_line("#text Field of view: %.3f \u00b0", c->field_of_view));
        else
            r->emplace_back("exposed.field_of_view");
        std::string resolution = "display_resolution";
        graph::Node* render = graph::find_linked_render_node(&c->node);
        graph::Node* upstream = render ? find_upstream_camera_node(render) : nullptr;
        if (render && upstream) {
            const f64 diff = std::fabs(node_render_image_aspect(graph::node_data<Node_Render>(render)) -
                                       dimensions_aspect(graph::node_data<Node_Camera>(upstream)->display_resolution));
            if (!(diff < 0.01))
                resolution =
                    "#attention display_resolution Camera's aspect ratio does not match Render node's aspect ratio";
        }
        r->push_back(resolution);
        r->emplace_back("sensor_fit");
    } else if (tab == "Preview") {
        r->emplace_back("scale_to_fit");
        r->emplace_back("display_scale_multiplier");
    } else if (tab == "Backplate") {
        r->emplace_back("use_back_plate");
        if (!c->use_back_plate) return;
        r->emplace_back("#import_file");
        r->emplace_back("backplate_blend_mode");
        if (!c->backplate_filename.empty()) r->emplace_back("#set_resolution_from_backplate");
        r->emplace_back("animated_backplate");
        if (c->animated_backplate) {
            r->emplace_back("backplate_frame_rate");
            r->emplace_back("backplate_first_frame");
        }
    }
}

bool register_node_camera(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Camera, node_camera_parameters);
    kind.vtable.update = &node_camera_update;
    kind.vtable.get_parameters = &node_camera_get_parameters;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
