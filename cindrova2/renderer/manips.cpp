// The move, rotate and scale gizmos of the transform records, and the scene
// gizmos of the node-specific records.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "base/gl/gl.h"
#include "cindrova2/overlay/vertex_shapes.h"
#include "cindrova2/renderer/renderer.h"
#include "cindrova2/shader/render.h"

namespace renderer {

namespace {

using base::DMat4;
using base::DVec3;
constexpr double pi = std::numbers::pi;

DMat4 translation(const DVec3& t) {
    DMat4 m = base::mat4_identity<double>();
    m[12] = t[0];
    m[13] = t[1];
    m[14] = t[2];
    return m;
}
DMat4 scaling(double x, double y, double z) {
    DMat4 m = base::mat4_identity<double>();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}
// Rotation by radians about axis 0 (x), 1 (y) or 2 (z).
DMat4 rotation(int axis, double radians) {
    const double c = std::cos(radians), s = std::sin(radians);
    DMat4 m = base::mat4_identity<double>();
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    m[size_t(a * 4 + a)] = c;
    m[size_t(a * 4 + b)] = s;
    m[size_t(b * 4 + a)] = -s;
    m[size_t(b * 4 + b)] = c;
    return m;
}
DMat4 quat_matrix(const base::DQuat& q) {
    const base::DMat3 r = base::quat_to_matrix(base::quat_normalized(q));
    DMat4 m = base::mat4_identity<double>();
    for (size_t row = 0; row < 3; row++)
        for (size_t col = 0; col < 3; col++) m[col * 4 + row] = r[row][col];
    return m;
}
DMat4 mul(const DMat4& a, const DMat4& b) { return base::mat4_mul(a, b); }
DMat4 mul(const DMat4& a, const DMat4& b, const DMat4& c) { return mul(mul(a, b), c); }

// Uniform setters of the bound program, values sent as 32-bit floats.
struct Uniforms {
    shader::Render_Program* p;
    void mat(const char* name, const DMat4& m) const {
        float f[16];
        for (size_t i = 0; i < 16; i++) f[i] = float(m[i]);
        gl::glUniformMatrix4fv(shader::get_loc(p, name), 1, GL_FALSE, f);
    }
    void i(const char* name, int32_t v) const { gl::glUniform1i(shader::get_loc(p, name), v); }
    void f(const char* name, double v) const { gl::glUniform1f(shader::get_loc(p, name), float(v)); }
    void v2(const char* name, double x, double y) const { gl::glUniform2f(shader::get_loc(p, name), float(x), float(y)); }
    void v3(const char* name, const DVec3& v) const {
        gl::glUniform3f(shader::get_loc(p, name), float(v[0]), float(v[1]), float(v[2]));
    }
    void v4(const char* name, const base::Vec4& v) const { gl::glUniform4f(shader::get_loc(p, name), v[0], v[1], v[2], v[3]); }
};

DVec3 unit(int axis) {
    DVec3 e{0, 0, 0};
    e[size_t(axis)] = 1;
    return e;
}

}  // namespace

DMat4 foreground_matrix(const DMat4& pv, const DMat4& model, const DVec3& position, const DVec3& camera_position,
                        double gizmo_scale) {
    const DVec3 to_camera = base::sub(camera_position, position);
    const double d = base::length(to_camera);
    const DVec3 nearer = d > 0 ? base::add(position, base::scale(to_camera, gizmo_scale / d)) : position;
    double c[4];
    for (size_t row = 0; row < 4; row++)
        c[row] = pv[row] * nearer[0] + pv[4 + row] * nearer[1] + pv[8 + row] * nearer[2] + pv[12 + row];
    const double depth = c[3] != 0 ? c[2] / c[3] : 0;
    DMat4 m = base::mat4_mul(pv, model);
    // Depth row := depth x w row: every point of the model lands at that depth.
    for (size_t col = 0; col < 4; col++) m[col * 4 + 2] = depth * m[col * 4 + 3];
    return m;
}

namespace {

struct Frame {
    overlay::Context* ctx;
    int32_t width, height;
    DMat4 pv;
    std::array<DVec3, 4> normals;
    std::array<double, 4> offsets;
};

// The clipped screen segment of the world axis through the gizmo.
base::Vec4 axis_segment(const Frame& fr, const overlay::Manip& r, int axis) {
    const DVec3 e = base::scale(unit(axis), 1000.0 * r.gizmo_scale);
    return screen_segment(*fr.ctx, fr.pv, fr.normals, base::sub(r.position, e), base::add(r.position, e), fr.offsets);
}

// The uniforms every gizmo program shares; ortho_name is the program's name
// for the orthographic flag.
void set_view(const Uniforms& u, const Frame& fr, const char* ortho_name) {
    u.mat("PV", fr.pv);
    u.v2("res", fr.width, fr.height);
    static const char* const names[4] = {"normals[0]", "normals[1]", "normals[2]", "normals[3]"};
    for (size_t k = 0; k < 4; k++) {
        const DVec3& n = fr.normals[k];
        u.v4(names[k], {float(n[0]), float(n[1]), float(n[2]), 1.0f});
    }
    u.v4("normal_offsets", {float(fr.offsets[0]), float(fr.offsets[1]), float(fr.offsets[2]), float(fr.offsets[3])});
    u.v3("cam_pos", fr.ctx->camera_position);
    u.v3("cam_f", fr.ctx->camera_forward);
    u.i(ortho_name, fr.ctx->orthographic ? 1 : 0);
}

void set_common(const Uniforms& u, const Frame& fr, const DMat4& m, const char* ortho_name) {
    set_view(u, fr, ortho_name);
    u.mat("PVM", mul(fr.pv, m));
    u.mat("M", m);
}

int32_t pair_bits(const overlay::Manip& r, int yz, int xz, int xy) {
    const auto& h = r.hover_axis;
    return (h[1] && h[2] ? yz : 0) | (h[0] && h[2] ? xz : 0) | (h[0] && h[1] ? xy : 0);
}
int hovered_count(const overlay::Manip& r) { return int(r.hover_axis[0]) + int(r.hover_axis[1]) + int(r.hover_axis[2]); }
int first_hovered(const overlay::Manip& r) { return r.hover_axis[0] ? 0 : r.hover_axis[1] ? 1 : 2; }
bool aims_at_target(overlay::Manip_Kind k) {
    return k == overlay::Manip_Kind::Directional_Light || k == overlay::Manip_Kind::Spot_Light ||
           k == overlay::Manip_Kind::Camera;
}

void draw_range(const overlay::Context* ctx, overlay::Vertex_Shape id) {
    const overlay::Vertex_Shape_Range& range = ctx->vertex_shapes[size_t(id)];
    if (range.count > 0) gl::glDrawArrays(GL_TRIANGLES, GLint(range.first), GLsizei(range.count));
}

bool use(shader::Render_Program* p) {
    if (!p || !p->handle) return false;
    gl::glUseProgram(p->handle);
    return true;
}

// The dot over each gizmo's centre, the handle of a free move (a big
// transparent one in scale mode), facing the screen at a fixed pixel size;
// hidden while its gizmo is being dragged, and with the gizmo when the
// gizmo's program failed to compile.
void centre_dots(const Frame& fr, bool scale_mode, const shader::Render_Program* gizmo) {
    gl::glDisable(GL_DEPTH_TEST);
    if (!gizmo || !gizmo->handle || !use(fr.ctx->program_manipdot)) return;
    const Uniforms u{fr.ctx->program_manipdot};
    u.i("mode", scale_mode ? 3 : 0);
    u.v4("color", {1, 1, 1, 1});
    const double size = scale_mode ? 77.777 : 35.0;
    // The square winds clockwise on screen: no culling for the dots.
    gl::glDisable(GL_CULL_FACE);
    for (const overlay::Manip& r : fr.ctx->manips) {
        if (r.active && (r.hover_center || r.hover_axis[0] || r.hover_axis[1] || r.hover_axis[2])) continue;
        const DMat4& pv = fr.pv;
        const DVec3& p = r.position;
        double c[4];
        for (size_t row = 0; row < 4; row++) c[row] = pv[row] * p[0] + pv[4 + row] * p[1] + pv[8 + row] * p[2] + pv[12 + row];
        if (!(c[3] > 0)) continue;  // behind the camera
        // The square's model z (-1) becomes depth 0.
        DMat4 m{};
        m[0] = size / double(std::max(fr.width, 1));
        m[5] = size / double(std::max(fr.height, 1));
        m[10] = 1;
        m[12] = c[0] / c[3];
        m[13] = c[1] / c[3];
        m[14] = 1;
        m[15] = 1;
        u.mat("PVM", m);
        draw_range(fr.ctx, overlay::Vertex_Shape::Plane);
    }
    gl::glEnable(GL_CULL_FACE);
}

void draw_move(const Frame& fr) {
    overlay::Context* ctx = fr.ctx;
    if (!use(ctx->program_move)) return;
    const Uniforms u{ctx->program_move};
    for (const overlay::Manip& r : ctx->manips) {
        const DMat4 m = mul(translation(r.position), scaling(r.gizmo_scale, r.gizmo_scale, r.gizmo_scale));
        const auto& h = r.hover_axis;
        int32_t mask = 0;
        const int n = hovered_count(r);
        if (n == 1) mask |= 1 << (3 + first_hovered(r));
        else if (n >= 2) mask |= pair_bits(r, 1 << 6, 1 << 7, 1 << 8);
        else if (!r.hover_center) mask |= 1 << 2;
        if (!(h[0] && h[1])) mask |= 1 << 11;
        if (!(h[1] && h[2])) mask |= 1 << 9;
        if (!(h[0] && h[2])) mask |= 1 << 10;
        if (r.hover_center) mask |= 1 << 21;
        set_common(u, fr, m, "use_ortho");
        // The arrow heads drawn in front: a little smaller the more an axis lies
        // across the view.
        static const char* const heads[3] = {"PVM_head_x", "PVM_head_y", "PVM_head_z"};
        for (int a = 0; a < 3; a++) {
            const double c = 1 - std::abs(base::dot(unit(a), base::normalized(ctx->camera_forward)));
            const double s = r.gizmo_scale * (1 - 0.1 * c);
            u.mat(heads[a], foreground_matrix(fr.pv, mul(translation(r.position), scaling(s, s, s)), r.position,
                                              ctx->camera_position, r.gizmo_scale));
        }
        u.i("hover_mask", mask);
        u.v4("line_x", axis_segment(fr, r, 0));
        u.v4("line_y", axis_segment(fr, r, 1));
        u.v4("line_z", axis_segment(fr, r, 2));
        u.v4("line_moving", screen_segment(*ctx, fr.pv, fr.normals, r.start_position, r.position, fr.offsets));
        draw_range(ctx, overlay::Vertex_Shape::Move_Manip);
    }
}

// The camera point the point and ambient lights and the rotate gizmo are
// seen from: the camera in a perspective view; in an orthographic one the
// point orthographic_width from the light towards its camera-plane point.
DVec3 light_camera(const Frame& fr, const DVec3& position) {
    const overlay::Context* ctx = fr.ctx;
    if (!ctx->orthographic) return ctx->camera_position;
    double c[4];
    for (size_t row = 0; row < 4; row++)
        c[row] =
            fr.pv[row] * position[0] + fr.pv[4 + row] * position[1] + fr.pv[8 + row] * position[2] + fr.pv[12 + row];
    const double w = ctx->orthographic_width;
    const double nx = c[0] / c[3] * ctx->view_extent[0], ny = c[1] / c[3] * ctx->view_extent[1];
    const DVec3 o = base::add(ctx->camera_position,
                              base::add(base::scale(ctx->camera_right, nx * w), base::scale(ctx->camera_up, ny * w)));
    const DVec3 back = base::sub(position, o);
    const double d = base::length(back);
    if (!(d > 0)) return base::sub(position, base::scale(ctx->camera_forward, w));
    return base::sub(position, base::scale(back, w / d));
}

// Sends eye as the program's camera point. The side planes of an
// orthographic view are kept where they are: their distances are re-measured
// from the new point, so lines inside the view stay whole.
void set_eye(const Uniforms& u, const Frame& fr, const DVec3& eye) {
    u.v3("cam_pos", eye);
    const DVec3 shift = base::sub(fr.ctx->camera_position, eye);
    float o[4];
    for (size_t k = 0; k < 4; k++) o[k] = float(fr.offsets[k] + base::dot(fr.normals[k], shift));
    u.v4("normal_offsets", {o[0], o[1], o[2], o[3]});
}

// The matrix that lays the unit circle onto the outline of the ball of
// radius r around c as seen from the eye e.
DMat4 silhouette_matrix(const DVec3& c, const DVec3& e, double r) {
    const DVec3 to = base::sub(c, e);
    const double d = std::max(base::length(to), 1e-12);
    const DVec3 dir = base::scale(to, 1.0 / d);
    const double s = std::sqrt(std::max(d * d - r * r, 0.0));
    const double h = s * r / d, z = r > 0 ? s * h / r : 0;
    DVec3 right = base::cross(dir, DVec3{0, 0, 1});
    if (base::length(right) < 1e-9) right = base::cross(dir, DVec3{0, 1, 0});
    right = base::normalized(right);
    const DVec3 up = base::normalized(base::cross(dir, right));
    DMat4 m{};
    for (size_t k = 0; k < 3; k++) {
        m[k] = h * right[k];
        m[4 + k] = h * up[k];
        m[8 + k] = h * dir[k];
        m[12 + k] = e[k] + z * dir[k];
    }
    m[15] = 1;
    return m;
}

void draw_rotate(const Frame& fr) {
    overlay::Context* ctx = fr.ctx;
    gl::glDisable(GL_DEPTH_TEST);
    if (!use(ctx->program_rotate)) return;
    const Uniforms u{ctx->program_rotate};
    for (const overlay::Manip& r : ctx->manips) {
        const double g = r.gizmo_scale;
        const DMat4 m = mul(translation(r.position), scaling(g, g, g));
        const auto& h = r.hover_axis;
        const bool aimed = aims_at_target(r.kind);
        const DMat4 d = aimed && !h[2] ? rotation(2, r.angle) : base::mat4_identity<double>();
        const DMat4 gr = r.active && h[0]   ? rotation(1, pi / 2)
                         : r.active && h[1] ? rotation(0, -pi / 2)
                                            : base::mat4_identity<double>();
        const DMat4 ring = mul(d, gr);
        const double angle_start = r.press_values[0], angle_end = angle_start + r.values[0];
        auto arrow = [&](double a) {
            return mul(mul(fr.pv, m, ring), mul(rotation(2, a + pi / 2), rotation(0, -pi / 2), scaling(0.15, 0.15, 1)));
        };
        const DVec3 eye = light_camera(fr, r.position);
        const bool dragging = r.active && (h[0] || h[1] || h[2]);
        int32_t mask = 0;
        if (dragging) {
            mask |= 1 << 17;
            for (int a = 0; a < 3; a++)
                if (h[size_t(a)]) mask |= 1 << (10 + a);
        } else {
            const int n = hovered_count(r);
            if (n == 1) mask |= 1 << (3 + first_hovered(r));
            if (n == 0) mask |= 1 << 2;
            for (int a = 0; a < 3; a++)
                if (!h[size_t(a)]) mask |= 1 << (6 + a);
        }
        for (int a = 0; a < 3; a++)
            if (r.ring_facing[size_t(a)]) mask |= 1 << (23 + a);
        if (aimed) mask |= 1 << 21;
        base::Vec4 line{};
        if (dragging) line = axis_segment(fr, r, first_hovered(r));

        set_common(u, fr, m, "cam_ortho");
        u.mat("PVM_arc", mul(fr.pv, m, ring));
        u.mat("PVM_arrow_start", arrow(angle_start));
        u.mat("PVM_arrow_end", arrow(angle_end));
        u.mat("M_dir", mul(translation(r.position), rotation(2, r.angle), scaling(g, g, g)));
        u.mat("M_whole", silhouette_matrix(r.position, eye, g));
        u.mat("PVM_foreground", foreground_matrix(fr.pv, mul(m, ring), r.position, ctx->camera_position, g));
        u.i("hover_mask", mask);
        u.i("arc_mode", 1);
        u.f("angle_start", angle_start);
        u.f("angle_end", angle_end);
        u.v4("line", line);
        set_eye(u, fr, eye);
        u.v3("cam_pos_ortho", ctx->camera_position);
        u.v3("cam_r", ctx->camera_right);
        u.v3("cam_u", ctx->camera_up);
        u.v2("ortho_ndc_multiplier", ctx->view_extent[0], ctx->view_extent[1]);
        u.f("orthographic_width", ctx->orthographic_width);
        u.v3("light_pos", r.position);
        u.f("light_r", 1.15 * g);
        draw_range(ctx, overlay::Vertex_Shape::Rotate_Manip);
    }
}

void draw_scale(const Frame& fr) {
    overlay::Context* ctx = fr.ctx;
    gl::glEnable(GL_DEPTH_TEST);
    gl::glDepthFunc(GL_LESS);
    if (!use(ctx->program_scale)) return;
    const Uniforms u{ctx->program_scale};
    for (const overlay::Manip& r : ctx->manips) {
        const double g = r.gizmo_scale;
        const DMat4 m = mul(translation(r.position), quat_matrix(r.rotation), scaling(g, g, g));
        const auto& h = r.hover_axis;
        const bool a = r.active;
        int32_t mask = 0;
        if (a && r.hover_center) mask |= 1920;
        else if (a) mask |= (h[0] ? 1 << 7 : 0) | (h[1] ? 1 << 8 : 0) | (h[2] ? 1 << 9 : 0);
        if (!(a && (h[0] || h[1] || h[2] || r.hover_center))) {
            const int n = hovered_count(r);
            if (n == 1) mask |= 1 << (3 + first_hovered(r));
            else if (n >= 2) mask |= pair_bits(r, 1 << 15, 1 << 16, 1 << 17);
            else if (!r.hover_center) mask |= 1 << 2;
            if (!(h[0] && h[1])) mask |= 1 << 20;
            if (!(h[1] && h[2])) mask |= 1 << 18;
            if (!(h[0] && h[2])) mask |= 1 << 19;
            if (r.hover_center) mask |= 1 << 23;
        }
        const bool stretching = a && (h[0] || h[1] || h[2] || r.hover_center);
        const DVec3 factors = stretching ? r.extent2 : DVec3{1, 1, 1};
        set_common(u, fr, m, "use_ortho");
        u.mat("PVM_head", foreground_matrix(fr.pv, m, r.position, ctx->camera_position, r.gizmo_scale));
        u.i("hover_mask", mask);
        u.v3("gizmo_scale", factors);
        u.v4("line_x", axis_segment(fr, r, 0));
        u.v4("line_y", axis_segment(fr, r, 1));
        u.v4("line_z", axis_segment(fr, r, 2));
        draw_range(ctx, overlay::Vertex_Shape::Scale_Manip);
    }
}

// The rotation part of a basis (its first three columns).
DMat4 rotation_of(const DMat4& basis) {
    DMat4 m = base::mat4_identity<double>();
    for (size_t col = 0; col < 3; col++)
        for (size_t row = 0; row < 3; row++) m[col * 4 + row] = basis[col * 4 + row];
    return m;
}

struct Debug_Group {
    explicit Debug_Group(const char* text) { gl::glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, -1, text); }
    ~Debug_Group() { gl::glPopDebugGroup(); }
};

void draw_bounds(const Frame& fr, const overlay::Manip& r) {
    Debug_Group group("UI: BBox");
    shader::Render_Program* p = fr.ctx->program_bbox;
    if (!use(p)) return;
    const Uniforms u{p};
    set_view(u, fr, "use_ortho");
    u.mat("M", mul(translation(r.position), scaling(r.extent[0] / 2, r.extent[1] / 2, r.extent[2] / 2)));
    u.f("manip_scale", r.gizmo_scale);
    u.v3("bbox_size", r.extent);
    u.v3("manip_pos", r.position);
    draw_range(fr.ctx, overlay::Vertex_Shape::Lines);
}

void draw_shape(const Frame& fr, const overlay::Manip& r) {
    Debug_Group group("UI: Shape");
    shader::Render_Program* p = fr.ctx->program_shape;
    if (!use(p)) return;
    const Uniforms u{p};
    const overlay::Context* ctx = fr.ctx;
    set_view(u, fr, "use_ortho");
    const DMat4 placed = mul(translation(r.position), rotation_of(r.basis));
    const DVec3& e = r.extent;
    const double largest = std::max({e[0], e[1], e[2]});
    u.mat("M", mul(placed, scaling(-e[0], -e[1], -e[2])));
    u.mat("M_inv", mul(base::mat4_transpose(rotation_of(r.basis)), translation(base::scale(r.position, -1.0))));
    u.mat("M_overprovision", mul(placed, scaling(-2 * largest, -2 * largest, -2 * largest)));
    u.mat("M_no_z_scale", mul(placed, scaling(-e[0], -e[1], -e[0])));
    u.v3("scale", base::scale(e, 1.001));
    u.v3("manip_pos", r.position);
    u.f("box_bevel", r.extent2[0]);
    u.v2("torus_radius", r.extent2[0], r.extent2[1]);
    u.v3("spiral_vals", r.move_offset);
    u.i("shape_mode", int32_t(r.subtype));
    u.v3("cam_r", ctx->camera_right);
    u.v3("cam_u", ctx->camera_up);
    u.f("orthographic_width", ctx->orthographic_width);
    u.v2("ortho_ndc_multiplier", ctx->view_extent[0], ctx->view_extent[1]);
    draw_range(ctx, overlay::Vertex_Shape::Shapes);
}

void draw_light(const Frame& fr, const overlay::Manip& r) {
    overlay::Context* ctx = fr.ctx;
    shader::Render_Program* programs[5] = {nullptr, ctx->program_point_light, ctx->program_dir_light,
                                           ctx->program_ambient_light, ctx->program_spot_light};
    const overlay::Vertex_Shape shapes[5] = {overlay::Vertex_Shape::Plane, overlay::Vertex_Shape::Point_Light_Manip,
                                             overlay::Vertex_Shape::Dir_Light_Manip,
                                             overlay::Vertex_Shape::Ambient_Light_Manip,
                                             overlay::Vertex_Shape::Spot_Light_Manip};
    const size_t k = size_t(r.kind);
    shader::Render_Program* p = programs[k];
    if (!use(p)) return;
    const Uniforms u{p};
    set_view(u, fr, "use_ortho");
    u.v3("light_pos", r.position);
    const double g = 0.333 * r.gizmo_scale;
    const DVec3 ground{ctx->ground_position[0], ctx->ground_position[1], ctx->ground_position[2]};
    switch (r.kind) {
        case overlay::Manip_Kind::Point_Light:
            u.v3("ground_position", ground);
            set_eye(u, fr, light_camera(fr, r.position));
            u.f("light_r", r.extent[0]);
            break;
        case overlay::Manip_Kind::Ambient_Light:
            u.mat("M", mul(translation(r.position), scaling(g, g, g)));
            u.v3("ground_position", ground);
            set_eye(u, fr, light_camera(fr, r.position));
            u.f("light_r", g);
            break;
        case overlay::Manip_Kind::Directional_Light:
            u.mat("M", mul(translation(r.position), quat_matrix(r.rotation), scaling(g, g, g)));
            u.v3("target_pos", r.point_b);
            u.i("selected", int32_t(r.active_part));
            break;
        default: {  // the spot light: the cone's length and opening
            const double reach = base::length(base::sub(r.point_b_start, r.position));
            const double length = reach < 0.001 ? 10.0 / 3.0 : reach / 3.0;
            const double across = std::tan(r.values[0] / 2) * 3.75 * length;
            u.mat("M", mul(translation(r.position), quat_matrix(r.rotation), scaling(across, across, length)));
            u.v3("target_pos", r.point_b);
            u.i("selected", int32_t(r.active_part));
            break;
        }
    }
    draw_range(ctx, shapes[k]);
}

void draw_point_force(const Frame& fr, const overlay::Manip& r) {
    shader::Render_Program* p = fr.ctx->program_point_force;
    if (!use(p)) return;
    const Uniforms u{p};
    set_view(u, fr, "use_ortho");
    const double outer = r.extent2[0];
    u.mat("M", mul(translation(r.position), scaling(-outer, -outer, -outer)));
    u.v3("light_pos", r.position);
    u.f("light_r", r.extent[0]);
    u.f("light_r2", outer);
    draw_range(fr.ctx, overlay::Vertex_Shape::Point_Force_Manip);
}

// The part of the world segment a-b in front of the plane through q facing
// along n, as kept points in the order a, b, crossing; zero with fewer than
// two.
std::array<DVec3, 2> front_side_clip(const DVec3& a, const DVec3& b, const DVec3& p0, const DVec3& q, const DVec3& n) {
    std::array<DVec3, 2> kept{};
    size_t count = 0;
    auto keep = [&](const DVec3& p) {
        if (count < 2 && base::dot(n, base::sub(p, p0)) > -0.01) kept[count++] = p;
    };
    keep(a);
    keep(b);
    const double along = base::dot(n, base::sub(b, a));
    if (along != 0) {
        const double t = base::dot(n, base::sub(q, a)) / along;
        if (t >= -0.001 && t <= 1.001) keep(base::add(a, base::scale(base::sub(b, a), t)));
    }
    if (count < 2) return {};
    return kept;
}

void draw_line_force(const Frame& fr, const overlay::Manip& r) {
    overlay::Context* ctx = fr.ctx;
    shader::Render_Program* p = ctx->program_line_force;
    if (!use(p)) return;
    const Uniforms u{p};
    set_view(u, fr, "use_ortho");
    const double s = r.gizmo_scale, r1 = r.extent[0], r2 = r.extent2[0], len = r.length, twist = r.values[0];
    const DVec3 d = base::sub(r.position, r.move_offset);
    const DMat4 placed = mul(translation(r.position), rotation_of(r.basis));
    u.mat("M", mul(placed, scaling(-10 * r2, -10 * r2, -5 * len * r2)));
    u.mat("M_inner", mul(placed, scaling(-r1, -r1, -len * r1 / 2)));
    u.mat("M_noscale", mul(placed, scaling(s, s, s)));
    DMat4 twist_head{};
    if (twist != 0) {
        const double side = twist > 0 ? 0.356 : -0.356, turn = twist > 0 ? 5.78 : 9.98;
        twist_head = mul(mul(placed, translation({-0.603 * s, side * s, 0})),
                         mul(rotation(2, turn), rotation(0, pi / 2), scaling(0.5 * s, 0.5 * s, 0.5 * s)));
    }
    u.mat("M_twist", twist_head);
    DVec3 from = base::sub(r.position, base::scale(d, len / 2)), to = base::add(r.position, base::scale(d, len / 2));
    if (r.flag) std::swap(from, to);
    u.v3("light_pos", from);
    u.v3("light_to", to);
    const double outer = len / 2 + r2 - r1;
    u.v3("light_pos_outer", base::sub(r.position, base::scale(d, outer)));
    u.v3("light_to_outer", base::add(r.position, base::scale(d, outer)));
    const DVec3 reach = base::scale(d, 1000.0 * std::max(s, 1.0));
    const std::array<DVec3, 2> axis = front_side_clip(
        base::sub(r.position, reach), base::add(r.position, reach), ctx->camera_position,
        base::add(ctx->camera_position, base::scale(ctx->camera_forward, 0.011)), ctx->camera_forward);
    u.v3("light_axis_pos", axis[0]);
    u.v3("light_axis_to", axis[1]);
    u.f("light_r", r1);
    u.f("light_r2", r2);
    u.f("twist", twist);
    u.i("infinite", r.flag ? 1 : 0);
    u.f("manip_scale", s);
    u.v3("cam_pos_ortho", light_camera(fr, from));
    u.v3("cam_r", ctx->camera_right);
    u.v3("cam_u", ctx->camera_up);
    u.f("orthographic_width", ctx->orthographic_width);
    u.v2("ortho_ndc_multiplier", ctx->view_extent[0], ctx->view_extent[1]);
    draw_range(ctx, overlay::Vertex_Shape::Line_Force_Manip);
}

// A frame whose columns are the given axes, scaled.
DMat4 axes_frame(const DVec3& x, const DVec3& y, const DVec3& z, double k) {
    DMat4 m = base::mat4_identity<double>();
    for (size_t i = 0; i < 3; i++) {
        m[i] = x[i] * k;
        m[4 + i] = y[i] * k;
        m[8 + i] = z[i] * k;
    }
    return m;
}

void draw_torus_force(const Frame& fr, const overlay::Manip& r) {
    overlay::Context* ctx = fr.ctx;
    shader::Render_Program* p = ctx->program_torus_force;
    if (!use(p)) return;
    const Uniforms u{p};
    set_view(u, fr, "use_ortho");
    const double s = r.gizmo_scale, r1 = r.extent[0], r2 = r.extent2[0], ring = r.extent2[1];
    const double twist = r.values[0], repel = std::clamp(r.values[1], -2.0, 2.0), push = r.values[2];
    const DMat4 placed = mul(translation(r.position), rotation_of(r.basis));
    const DMat4 unplaced = mul(base::mat4_transpose(rotation_of(r.basis)), translation(base::scale(r.position, -1.0)));
    const DMat4 cross_section = mul(placed, translation({ring, 0, 0}), rotation(0, pi / 2));
    const double k = -4 * (ring + r2);
    u.mat("M", mul(translation(r.position), scaling(k, k, k)));
    u.mat("M_noscale", mul(cross_section, scaling(0.75 * s, 0.75 * s, 0.75 * s)));
    u.mat("torus_M", unplaced);
    u.mat("torus_M_ntr", placed);
    DMat4 twist_head{};
    if (twist != 0) {
        const double theta = pi / 2 * (1 - twist), sign = twist > 0 ? 1.0 : -1.0;
        const DVec3 radial = base::scale(DVec3{std::cos(theta), std::sin(theta), 0}, sign);
        const DVec3 tangent = base::scale(DVec3{-std::sin(theta), std::cos(theta), 0}, sign);
        twist_head = mul(cross_section, translation({0.525 * s * std::cos(theta), 0.525 * s * std::sin(theta), 0}),
                         axes_frame(radial, base::cross(tangent, radial), tangent, 0.375 * s));
    }
    u.mat("M_twist", twist_head);
    u.mat("M_repel", mul(cross_section, scaling(0.375 * s, 0.375 * s, 0.375 * s)));
    const double phi = -push * pi / 2;
    const DVec3 radial{std::cos(phi), std::sin(phi), 0}, tangent{-std::sin(phi), std::cos(phi), 0};
    u.mat("M_push", mul(placed, translation(base::scale(radial, ring)), axes_frame(radial, {0, 0, 1}, tangent, 0.375 * s)));
    u.mat("M_detransform", unplaced);
    u.mat("M_dedetransform", placed);
    u.v3("light_pos", r.position);
    u.f("light_r", r1);
    u.f("light_r2", r2);
    u.f("light_r3", ring);
    u.f("twist", twist);
    u.f("repel", repel);
    u.f("push", push);
    const int32_t mask = (r.hover_axis[0] ? 1 : 0) | (r.hover_axis[1] ? 2 : 0) | int32_t((r.handle_pos[1] & 3) << 2) |
                         (r.hover_axis[2] ? 16 : 0) | int32_t((r.handle_pos[0] & 3) << 5);
    u.i("hover_mask", mask);
    u.v3("cam_pos_ortho", light_camera(fr, r.position));
    u.v3("cam_r", ctx->camera_right);
    u.v3("cam_u", ctx->camera_up);
    u.f("orthographic_width", ctx->orthographic_width);
    u.v2("ortho_ndc_multiplier", ctx->view_extent[0], ctx->view_extent[1]);
    draw_range(ctx, overlay::Vertex_Shape::Torus_Force_Manip);
}

// The cell counts of a grid: ceil(size x density) per axis; a density that
// is not positive gives no cells.
std::array<int32_t, 3> grid_counts(const overlay::Manip& r) {
    const double density = r.extent2[0];
    std::array<int32_t, 3> n{};
    if (!(density > 0)) return n;
    for (size_t k = 0; k < 3; k++) {
        const double c = std::ceil(r.extent[k] * density);
        n[k] = std::isfinite(c) && c > 0 ? int32_t(std::min(c, 1e6)) : 0;
    }
    return n;
}

void set_grid_common(const Uniforms& u, const Frame& fr, const overlay::Manip& r, const DMat4& m,
                     const std::array<int32_t, 3>& n) {
    set_view(u, fr, "use_ortho");
    u.mat("M", m);
    u.f("voxel_size", fr.ctx->voxel_size > 0 ? fr.ctx->voxel_size : 1.0);
    gl::glUniform3i(shader::get_loc(u.p, "grid_size"), n[0], n[1], n[2]);
    u.f("cell_size", 1.0 / r.extent2[0]);
    u.f("density", r.extent2[0]);
    u.f("max_magnitude", r.length);
    u.i("max_index", int32_t(r.grid_max_index));
    u.f("arrow_size", r.extent2[2]);
    u.f("arrow_min_size", r.extent2[1]);
    u.i("has_distance", r.grid_render_handle ? 1 : 0);
    gl::glActiveTexture(GL_TEXTURE0);
    gl::glBindTexture(GL_TEXTURE_2D, r.grid_render_handle);
}

void draw_grid(const Frame& fr, const overlay::Manip& r) {
    overlay::Context* ctx = fr.ctx;
    const bool basis = r.kind == overlay::Manip_Kind::Vector_Field_Force;
    const DMat4 placed = mul(translation(r.position), basis ? rotation_of(r.basis) : base::mat4_identity<double>());
    const double offset = r.axis >= 0 && r.axis <= 2 ? r.values[size_t(r.axis)] : 0.0;
    {
        Debug_Group group("UI: Render Manip Specific Vector Force Base");
        if (use(ctx->program_vector_force)) {
            const Uniforms u{ctx->program_vector_force};
            set_view(u, fr, "use_ortho");
            u.mat("M", mul(placed, scaling(r.extent[0] / 2, r.extent[1] / 2, r.extent[2] / 2)));
            u.f("manip_scale", r.gizmo_scale);
            u.v3("manip_hover", {r.hover_axis[0] ? 1.0 : 0.0, r.hover_axis[1] ? 1.0 : 0.0, r.hover_axis[2] ? 1.0 : 0.0});
            u.f("offset", offset);
            u.i("mode0", int32_t(r.subtype));
            u.i("axis", int32_t(r.axis));
            draw_range(ctx, overlay::Vertex_Shape::Vector_Force_Manip);
        }
    }
    const std::array<int32_t, 3> n = grid_counts(r);
    // No field to show without the vector grid or without cells.
    if (!ctx->ssbo_vector_grid || n[0] * int64_t(n[1]) * n[2] == 0) return;
    gl::glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 2, ctx->ssbo_vector_grid);
    if (r.subtype != 0) {
        Debug_Group group("UI: Render Manip Specific Vector Force 2D");
        if (!use(ctx->program_vector_force_2d)) return;
        const Uniforms u{ctx->program_vector_force_2d};
        set_grid_common(u, fr, r, placed, n);
        u.f("offset", offset);
        u.i("heatmap", r.flag ? 1 : 0);
        u.i("axis", int32_t(r.axis));
        const int64_t instances = r.axis == 2 ? int64_t(n[0]) * n[1] : r.axis == 1 ? int64_t(n[0]) * n[2]
                                  : r.axis == 0                   ? int64_t(n[1]) * n[2]
                                                                  : 0;
        const overlay::Vertex_Shape_Range& range = ctx->vertex_shapes[size_t(overlay::Vertex_Shape::Vector_Force_Line)];
        if (instances > 0)
            gl::glDrawArraysInstanced(GL_TRIANGLES, GLint(range.first), GLsizei(range.count), GLsizei(instances));
        return;
    }
    Debug_Group group("UI: Render Manip Specific Vector Force Arrows");
    const bool lines = r.arrow_type != 0;
    shader::Render_Program* p = lines ? ctx->program_vector_force_3d : ctx->program_vector_force_arrow;
    if (!use(p)) return;
    const Uniforms u{p};
    set_grid_common(u, fr, r, placed, n);
    const overlay::Vertex_Shape_Range& range =
        ctx->vertex_shapes[size_t(lines ? overlay::Vertex_Shape::Vector_Force_Line : overlay::Vertex_Shape::Arrow)];
    u.mat("PVM", mul(fr.pv, placed));
    u.v3("volume_size", r.extent);
    u.f("arrow_shaft_thiccness", r.angle);
    u.i("vertex_offset", int32_t(range.first));
    u.v3("cam_r", ctx->camera_right);
    u.v3("cam_u", ctx->camera_up);
    u.i("color_mode", int32_t(r.arrow_color));
    gl::glEnable(GL_DEPTH_TEST);
    gl::glDrawArraysInstanced(GL_TRIANGLES, GLint(range.first), GLsizei(lines ? range.count : range.count / 2),
                              GLsizei(int64_t(n[0]) * n[1] * n[2]));
    gl::glDisable(GL_DEPTH_TEST);
}

}  // namespace

void render_specific_manips(overlay::Context* ctx, const View& view, uint32_t view_index) {
    const int32_t width = view[2], height = view[3];
    const Frame fr{ctx, width, height, jittered_view_projection(ctx->view_projection, view_index, width, height),
                   frustum_normals(*ctx, width, height), frustum_offsets(*ctx)};
    gl::glEnable(GL_BLEND);
    gl::glBlendEquation(GL_FUNC_ADD);
    gl::glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::glDisable(GL_DEPTH_TEST);
    gl::glEnable(GL_CULL_FACE);
    gl::glCullFace(GL_BACK);
    for (const overlay::Manip& r : ctx->specific_manips) {
        // Cameras and unknown kinds are never drawn here.
        if (r.kind >= overlay::Manip_Kind::Point_Light && r.kind <= overlay::Manip_Kind::Spot_Light) draw_light(fr, r);
        else if (r.kind == overlay::Manip_Kind::Point_Force) draw_point_force(fr, r);
        else if (r.kind == overlay::Manip_Kind::Line_Force) draw_line_force(fr, r);
        else if (r.kind == overlay::Manip_Kind::Toroidal_Force) draw_torus_force(fr, r);
        else if (r.kind >= overlay::Manip_Kind::Vector_Field_Force && r.kind <= overlay::Manip_Kind::Simulation_Grid)
            draw_grid(fr, r);
        else if (r.kind == overlay::Manip_Kind::Domain_Bounds) draw_bounds(fr, r);
        else if (r.kind == overlay::Manip_Kind::Shape) draw_shape(fr, r);
    }
}

std::array<DVec3, 4> frustum_normals(const overlay::Context& ctx, int32_t width, int32_t height) {
    std::array<DVec3, 4> normals{};
    if (ctx.orthographic) {
        // The corner rays all run along the view: the sides of the view's box.
        const DVec3 r = base::normalized(ctx.camera_right), u = base::normalized(ctx.camera_up);
        return {base::scale(r, -1.0), r, base::scale(u, -1.0), u};
    }
    const double h = std::tan(ctx.fov * 0.5 * pi / 180.0), b = double(height) / double(std::max(width, 1));
    const DVec3 f = ctx.camera_forward, r = base::scale(ctx.camera_right, h), u = base::scale(ctx.camera_up, h * b);
    const DVec3 corners[4] = {base::sub(base::sub(f, r), u), base::sub(base::add(f, r), u),
                              base::add(base::add(f, r), u), base::add(base::sub(f, r), u)};
    for (size_t k = 0; k < 4; k++) {
        DVec3 n = base::cross(corners[k], corners[(k + 1) % 4]);
        const double len = base::length(n);
        if (!(len > 0)) continue;
        n = base::scale(n, 1.0 / len);
        if (base::dot(n, f) > 0) n = base::scale(n, -1.0);
        normals[k] = n;
    }
    return normals;
}

std::array<double, 4> frustum_offsets(const overlay::Context& ctx) {
    if (!ctx.orthographic) return {};
    const double half_w = ctx.view_extent[0] * ctx.orthographic_width, half_h = ctx.view_extent[1] * ctx.orthographic_width;
    return {half_w, half_w, half_h, half_h};
}

base::Vec4 screen_segment(const overlay::Context& ctx, const DMat4& pv, const std::array<DVec3, 4>& normals, DVec3 a,
                          DVec3 b, const std::array<double, 4>& offsets) {
    {
        for (size_t k = 0; k < 5; k++) {
            DVec3 n;
            double offset = 0;
            if (k < 4) {
                if (base::length(normals[k]) == 0) continue;
                n = base::scale(normals[k], -1.0);
                offset = -offsets[k];
            } else {
                // The camera plane; in a perspective view a hair in front of
                // the eye, where the projection still has a depth.
                n = ctx.camera_forward;
                offset = ctx.orthographic ? 0.0 : 1e-4;
            }
            const double da = base::dot(n, base::sub(a, ctx.camera_position)) - offset;
            const double db = base::dot(n, base::sub(b, ctx.camera_position)) - offset;
            if (da < 0 && db < 0) return {};
            const DVec3 cut = base::add(a, base::scale(base::sub(b, a), da / (da - db)));
            if (da < 0) a = cut;
            else if (db < 0) b = cut;
        }
    }
    auto project = [&](const DVec3& p, float* x, float* y) {
        double c[4];
        for (size_t row = 0; row < 4; row++)
            c[row] = pv[row] * p[0] + pv[4 + row] * p[1] + pv[8 + row] * p[2] + pv[12 + row];
        *x = float(c[0] / c[3]);
        *y = float(c[1] / c[3]);
    };
    base::Vec4 s;
    project(a, &s[0], &s[1]);
    project(b, &s[2], &s[3]);
    return s;
}

void render_manips(overlay::Context* ctx, const View& view, uint32_t view_index) {
    const int32_t width = view[2], height = view[3];
    Frame fr{ctx, width, height, jittered_view_projection(ctx->view_projection, view_index, width, height),
             frustum_normals(*ctx, width, height), frustum_offsets(*ctx)};
    shader::render_program_update(ctx->program_point_light);
    shader::render_program_update(ctx->program_dir_light);
    gl::glEnable(GL_BLEND);
    gl::glBlendEquation(GL_FUNC_ADD);
    gl::glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    gl::glEnable(GL_DEPTH_TEST);
    gl::glEnable(GL_CULL_FACE);
    gl::glCullFace(GL_BACK);
    switch (ctx->manip_mode) {
        case overlay::Manip_Mode::Move:
            draw_move(fr);
            centre_dots(fr, false, fr.ctx->program_move);
            break;
        case overlay::Manip_Mode::Rotate:
            draw_rotate(fr);
            centre_dots(fr, false, fr.ctx->program_rotate);
            break;
        case overlay::Manip_Mode::Scale:
            centre_dots(fr, true, fr.ctx->program_scale);
            draw_scale(fr);
            break;
        default:
            break;
    }
    gl::glDisable(GL_CULL_FACE);
}

}  // namespace renderer
