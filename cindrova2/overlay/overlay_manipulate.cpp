// The manipulators under the mouse and their drags.
//
// Sections, in order: vector and ray helpers; Hit testing of the transform
// gizmos; Transform drags; Value handles; the per-frame entry points (view
// position, hit test, drag).
#include "cindrova2/overlay/overlay_manipulate.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "kui/io.h"
#include "kui/kui.h"

namespace overlay {

namespace {

using base::DVec2;
using base::DVec3;

constexpr double BIG = std::numeric_limits<double>::max();
constexpr double PI = 3.14159265358979323846;
constexpr double DOT_PIXELS = 15.75;
constexpr double LINE_PIXELS = 30;
constexpr double SCALE_CENTRE_PIXELS = 34.99965;

DVec3 add(const DVec3& a, const DVec3& b) { return base::add(a, b); }
DVec3 sub(const DVec3& a, const DVec3& b) { return base::sub(a, b); }
DVec3 mul(const DVec3& a, double k) { return base::scale(a, k); }
double dot(const DVec3& a, const DVec3& b) { return base::dot(a, b); }
double len(const DVec3& a) { return base::length(a); }
DVec3 unit(const DVec3& a) { return base::normalized(a); }
DVec3 cross(const DVec3& a, const DVec3& b) { return base::cross(a, b); }
double len2(const DVec2& a) { return std::sqrt(a[0] * a[0] + a[1] * a[1]); }
DVec2 sub2(const DVec2& a, const DVec2& b) { return {a[0] - b[0], a[1] - b[1]}; }
double dot2(const DVec2& a, const DVec2& b) { return a[0] * b[0] + a[1] * b[1]; }
DVec2 unit2(const DVec2& a) {
    const double l = len2(a);
    return l > 0 ? DVec2{a[0] / l, a[1] / l} : DVec2{0, 0};
}

struct Frame {
    const kui::Io* io = nullptr;
    View_Rect rect;
    DVec2 m{}, p{};
    bool inside = false;
    bool hot = false;
    bool held = false;     // mouse-down set is exactly {Left}
    bool pressed = false;  // mouse-pressed set is exactly {Left}
    bool moved = false;
    bool drag_running = false;
};

bool two_point(const Manip& r) {
    return r.kind == Manip_Kind::Directional_Light || r.kind == Manip_Kind::Spot_Light || r.kind == Manip_Kind::Camera;
}
bool light(const Manip& r) { return r.kind == Manip_Kind::Directional_Light || r.kind == Manip_Kind::Spot_Light; }
bool any_axis(const Manip& r) { return r.hover_axis[0] || r.hover_axis[1] || r.hover_axis[2]; }
bool any_flag(const Manip& r) { return any_axis(r) || r.hover_center; }
bool is_grid(Manip_Kind k) { return int64_t(k) >= 8 && int64_t(k) <= 14; }

// The gizmo's axis vector i, gizmo_scale long, turned by its rotation when local.
DVec3 axis_vector(const Manip& m, int i, bool local) {
    DVec3 e{};
    e[size_t(i)] = m.gizmo_scale;
    return local ? base::quat_rotate(m.rotation, e) : e;
}

// The ray origin of the gizmo tests: the camera, or the orthographic origin.
DVec3 test_origin(const Context& ctx, const DVec2& p) {
    return ctx.orthographic ? mouse_ray(p, ctx).origin : ctx.camera_position;
}

double pixel_distance(const Context& ctx, const DVec3& point, const Frame& f) {
    const DVec2 v = project_to_view(point, ctx, f.rect.width, f.rect.height);
    return len2(sub2(v, f.m));
}

// Barycentric ray-triangle distance; -1 when missed.
double ray_triangle(const DVec3& o, const DVec3& d, const DVec3& p0, const DVec3& p1, const DVec3& p2) {
    const DVec3 e1 = sub(p1, p0), e2 = sub(p2, p0);
    const DVec3 pv = cross(d, e2);
    const double det = dot(e1, pv);
    if (det == 0 || !std::isfinite(det)) return -1;
    const double inv = 1 / det;
    const DVec3 w = sub(o, p0);
    const double u = dot(w, pv) * inv;
    const DVec3 qv = cross(w, e1);
    const double v = dot(d, qv) * inv;
    if (u < 0 || v < 0 || u + v > 1 || u > 1) return -1;
    return dot(e2, qv) * inv;
}

double ray_plane(const DVec3& o, const DVec3& d, const DVec3& point, const DVec3& normal) {
    return dot(sub(point, o), normal) / dot(d, normal);
}

double line_distance(const DVec3& point, const Ray& ray) {
    const DVec3 d = unit(ray.direction);
    const DVec3 w = sub(point, ray.origin);
    return len(sub(w, mul(d, dot(w, d))));
}

// ---------------------------------------------------------------------------
// Hit testing of the transform gizmos

std::vector<double>& hover_distances() {
    static std::vector<double> d;
    return d;
}

// The arrow, plane-triangle or screen-line handle under the mouse: an arrow
// when it is strictly nearer than every plane (X before Y before Z at equal
// distances), else the first winning plane, else the nearest axis line.
// recorded becomes the hit distance of a hovered arrow or plane.
void hover_arrows_planes_lines(const Context& ctx, Manip* r, const Frame& f, bool local, double* recorded) {
    const Ray ray = mouse_ray(f.p, ctx);
    DVec3 arrow_d{};
    std::array<bool, 3> arrow_hit{};
    const double arrows = hit_axis_arrows(ctx, *r, ray.direction, f.p, local, &arrow_d, &arrow_hit);
    std::array<bool, 3> winners{};
    double planes = BIG;
    bool plane_any = false;
    DVec3 plane_d{};
    hit_axis_planes(&winners, ctx, *r, ray.direction, f.p, local, &planes, &plane_any, &plane_d);
    if ((arrow_hit[0] || arrow_hit[1] || arrow_hit[2]) && planes > arrows) {
        const auto le = [&](int a, int b) { return !arrow_hit[size_t(b)] || arrow_d[size_t(a)] <= arrow_d[size_t(b)]; };
        int axis = 2;
        if (arrow_hit[0] && le(0, 1) && le(0, 2)) axis = 0;
        else if (arrow_hit[1] && le(1, 2)) axis = 1;
        r->hover_axis[size_t(axis)] = true;
        *recorded = arrows;
    } else if (winners[0] || winners[1] || winners[2]) {
        static constexpr int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
        for (int k = 0; k < 3; ++k)
            if (winners[size_t(k)]) {
                r->hover_axis[size_t(pairs[k][0])] = r->hover_axis[size_t(pairs[k][1])] = true;
                *recorded = plane_d[size_t(k)];
                break;
            }
    } else {
        hover_axis_lines(ctx, r, ray.direction, f.p, f.m, f.rect.width, f.rect.height, local);
    }
}

void move_pass(Context* ctx, const Frame& f) {
    std::vector<double>& dist = hover_distances();
    double best = BIG;
    for (size_t i = 0; i < ctx->manips.size(); ++i) {
        Manip& r = ctx->manips[i];
        r.hover_center = false;
        r.hover_axis = {};
        if (!f.inside) {
            r.hovered = false;
            continue;
        }
        double recorded = len(sub(r.position, ctx->camera_position));
        hover_arrows_planes_lines(*ctx, &r, f, false, &recorded);
        if (two_point(r)) {
            // A press on either end's dot makes that end the one the gizmo moves.
            const auto end_dot = [&](int64_t part, const DVec3& point) {
                if (!f.pressed) return r.active_part == part;
                r.active_part = part;
                r.position = r.start_position = point;
                r.move_offset = {};
                return true;
            };
            bool dot_hovered = false;
            if (pixel_distance(*ctx, r.point_a, f) < DOT_PIXELS) dot_hovered = end_dot(0, r.point_a);
            else if (pixel_distance(*ctx, r.point_b, f) < DOT_PIXELS) dot_hovered = end_dot(1, r.point_b);
            if (dot_hovered) {
                r.hover_center = true;
                r.hover_axis = {};
            }
        } else if (pixel_distance(*ctx, r.position, f) < DOT_PIXELS) {
            r.hover_center = true;
            r.hover_axis = {};
        }
        r.hovered = any_flag(r);
        if (r.hovered && i < dist.size()) {
            dist[i] = recorded;
            best = std::min(best, recorded);
        }
        if (ctx->camera_moved) {
            r.hover_axis = {};
            r.hover_center = false;
        }
    }
    for (size_t i = 0; i < ctx->manips.size(); ++i) {
        Manip& r = ctx->manips[i];
        if (i < dist.size() && dist[i] != best) {
            r.hover_axis = {};
            r.hover_center = false;
        }
        r.hovered = any_flag(r);
    }
}

void update_ring_facing(Context* ctx, Manip* r) {
    const double s = r->gizmo_scale;
    const DVec3 c = r->position;
    DVec3 e = ctx->camera_position;
    if (ctx->orthographic) {
        const DVec3 o = mouse_ray(project_scaled(c, *ctx), *ctx).origin;
        const double d = len(sub(c, o));
        if (d > 0) e = sub(c, mul(sub(c, o), ctx->orthographic_width / d));
    }
    const double d = len(sub(c, e));
    const double rho = 1.15 * s;
    const double l2 = d * d - rho * rho;
    const DVec3 h = d > 0 ? mul(sub(c, e), (l2 / d) / d) : DVec3{};
    const double hh = dot(h, h);
    r->ring_facing = {};
    for (int ring = 0; ring < 3; ++ring) {
        // Lights and cameras have no second ring, so it never faces the camera.
        if (ring == 1 && two_point(*r)) continue;
        int near_side = 0;
        for (int k = 0; k < 100; ++k) {
            const double t = double(k) / 99.0 * 2 * PI;
            const double cs = std::cos(t), sn = std::sin(t);
            DVec3 off;
            if (ring == 0 && two_point(*r)) {
                // The circle about the axis (cos a, sin a, 0).
                const double a = r->angle;
                const DVec3 u = {-std::sin(a), std::cos(a), 0}, w = {0, 0, 1};
                off = add(mul(u, cs), mul(w, sn));
            } else if (ring == 0) {
                off = {0, cs, sn};
            } else if (ring == 1) {
                off = {cs, 0, sn};
            } else {
                off = {cs, sn, 0};
            }
            const DVec3 x = add(c, mul(off, s));
            if (dot(sub(x, e), h) < hh) ++near_side;
        }
        r->ring_facing[size_t(ring)] = near_side <= 29;
    }
}

void rotate_pass(Context* ctx, const Frame& f) {
    for (Manip& r : ctx->manips) update_ring_facing(ctx, &r);
    if (f.drag_running) return;
    for (Manip& r : ctx->manips) {
        r.hover_axis = {};
        r.hover_center = false;
        if (!f.inside) continue;
        const double s = r.gizmo_scale;
        const Ray ray = mouse_ray(f.p, *ctx);
        const DVec3 c = r.position, o = ray.origin, d = ray.direction;
        const DVec3 l = sub(o, c);
        const double minor = 0.045 * s * 2;
        double t[3];
        if (two_point(r)) {
            const double a = r.angle, ca = std::cos(a), sa = std::sin(a);
            t[0] = ray_torus({l[2], l[1] * ca - l[0] * sa, l[0] * ca + l[1] * sa},
                             {d[2], d[1] * ca - d[0] * sa, d[0] * ca + d[1] * sa}, s, minor);
            t[1] = -1;
        } else {
            t[0] = ray_torus({l[2], l[1], l[0]}, {d[2], d[1], d[0]}, s, minor);
            t[1] = ray_torus({l[0], l[2], l[1]}, {d[0], d[2], d[1]}, s, minor);
        }
        t[2] = ray_torus(l, {d[0], d[1], d[2] + 0.001}, s, minor);
        int winner = -1;
        double nearest = BIG;
        for (int i = 0; i < 3; ++i) {
            const double ti = t[i];
            if (!(ti > 0 && ti < 1e20)) continue;
            const bool near_side = dot(sub(add(o, mul(d, ti)), c), d) < 0;
            if (!(near_side || r.ring_facing[size_t(i)])) continue;
            if (ti < nearest) {
                nearest = ti;
                winner = i;
            }
        }
        if (winner >= 0) r.hover_axis[size_t(winner)] = true;
        if (r.ring_facing[0] || r.ring_facing[1] || r.ring_facing[2]) {
            const double e = len(sub(o, c));
            if (e > s) {
                const double big_r = s * std::sqrt(e * e - s * s) / e;
                const DVec3 q = add(o, mul(unit(sub(c, o)), (e * e - s * s) / e));
                const DVec3 fw = ctx->camera_forward;
                const double u = dot(sub(q, o), fw) / dot(d, fw);
                const DVec3 x = add(o, mul(d, u));
                const bool on = std::abs(len(sub(x, q)) - big_r) < 0.09 * big_r;
                for (int i = 0; i < 3; ++i) {
                    if (!r.ring_facing[size_t(i)]) continue;
                    r.hover_axis[size_t(i)] = on;
                    if (on)
                        for (int k = 0; k < 3; ++k)
                            if (k != i) r.hover_axis[size_t(k)] = false;
                }
            }
        }
        if (ctx->camera_moved) {
            r.hover_axis = {};
            r.hover_center = false;
        }
        r.hovered = any_axis(r);
    }
}

void scale_pass(Context* ctx, const Frame& f) {
    if (f.drag_running) return;
    for (Manip& r : ctx->manips) {
        r.hover_center = false;
        if (!f.inside) {
            r.hover_axis = {};
            continue;
        }
        r.hover_axis = {};
        double recorded = 0;
        hover_arrows_planes_lines(*ctx, &r, f, true, &recorded);
        if (pixel_distance(*ctx, r.position, f) < SCALE_CENTRE_PIXELS) {
            r.hover_center = true;
            r.hover_axis = {};
        }
        if (ctx->camera_moved) {
            r.hover_axis = {};
            r.hover_center = false;
        }
        r.hovered = any_flag(r);
        if (r.hovered) ctx->manip_hovered = true;
    }
}

// ---------------------------------------------------------------------------
// Transform drags

// A window mouse position as a scaled position (y upwards).
DVec2 scaled_window(const std::array<double, 2>& mouse, const Frame& f, const Context& ctx) {
    return scaled_position(view_position(mouse, f.rect), f.rect, ctx);
}

void move_drag(Context* ctx, const Frame& f) {
    const std::array<double, 2> mouse = {double(f.io->mouse_pos[0]), double(f.io->mouse_pos[1])};
    for (Manip& r : ctx->manips) {
        const bool holds = any_flag(r) && (f.pressed || (r.active && f.held));
        if (holds) {
            // A slow frame can bring the press together with motion before
            // and after it: the drag starts where the button went down, not
            // where the last frame saw the pointer.
            const bool first = !r.active;
            if (first) {
                r.drag_delta = {0, 0};
                r.press_mouse = {double(f.io->mouse_pressed_pos[0]), double(f.io->mouse_pressed_pos[1])};
            }
            r.active = true;
            int hovered_count = 0, hovered_axis = -1, free_axis = -1;
            for (int i = 0; i < 3; ++i) {
                if (r.hover_axis[size_t(i)]) {
                    ++hovered_count;
                    hovered_axis = i;
                } else {
                    free_axis = i;
                }
            }
            const DVec2 s = project_scaled(r.start_position, *ctx);
            const DVec2 press = scaled_window({r.press_mouse[0], r.press_mouse[1]}, f, *ctx);
            const DVec2 current =
                scaled_window({r.press_mouse[0] + r.drag_delta[0], r.press_mouse[1] + r.drag_delta[1]}, f, *ctx);
            DVec2 target = {current[0] - (press[0] - s[0]), current[1] - (press[1] - s[1])};
            DVec3 delta{};
            if (hovered_count != 1) {
                DVec3 normal = ctx->camera_forward;
                const bool plane_handle = !r.hover_center && free_axis >= 0;
                if (plane_handle) normal = DVec3{}, normal[size_t(free_axis)] = 1;
                const Ray ray = mouse_ray(target, *ctx);
                const double t = ray_plane(ray.origin, ray.direction, r.start_position, normal);
                const DVec3 h = add(ray.origin, mul(ray.direction, t));
                if (std::isfinite(t) && dot(unit(sub(h, ray.origin)), ctx->camera_forward) > 0) {
                    delta = sub(h, r.start_position);
                    if (plane_handle) delta[size_t(free_axis)] = 0;
                }
            } else {
                DVec3 unit_axis{};
                unit_axis[size_t(hovered_axis)] = 1;
                const DVec2 a = sub2(project_scaled(add(r.start_position, unit_axis), *ctx), s);
                const double a2 = dot2(a, a);
                if (a2 != 0) {
                    const double k = dot2(sub2(target, s), a) / a2;
                    target = {s[0] + k * a[0], s[1] + k * a[1]};
                }
                const Ray ray = mouse_ray(target, *ctx);
                if (dot(ray.direction, ctx->camera_forward) > 0) {
                    double b = 0;
                    for (int i = 0; i < 3; ++i)
                        if (!r.hover_axis[size_t(i)] && ray.direction[size_t(i)] != 0) {
                            b = (r.start_position[size_t(i)] - ray.origin[size_t(i)]) / ray.direction[size_t(i)];
                            break;
                        }
                    if (b > 0) delta = sub(add(ray.origin, mul(ray.direction, b)), r.start_position);
                }
            }
            if (delta[0] != 0 || delta[1] != 0 || delta[2] != 0) {
                if (r.shift_only)
                    for (double& c : delta) c = std::trunc(c);
                r.move_offset = delta;
                r.position = add(r.start_position, delta);
            }
            if (first) {
                r.drag_delta = {mouse[0] - r.press_mouse[0], mouse[1] - r.press_mouse[1]};
            } else {
                r.drag_delta[0] += f.io->mouse_delta[0];
                r.drag_delta[1] += f.io->mouse_delta[1];
            }
        } else {
            r.active = false;
            r.press_mouse = {mouse[0], mouse[1]};
        }
        const DVec3 to = sub(r.position, ctx->camera_position);
        const double d = len(to);
        if (d > 10000) r.position = add(ctx->camera_position, mul(to, 10000 / d));
    }
}

double angle_on_ring(const DVec3& w, int axis) {
    if (axis == 0) {
        const DVec2 n = unit2({w[1], w[2]});
        return PI - std::atan2(n[0], n[1]);
    }
    if (axis == 1) {
        const DVec2 n = unit2({w[0], w[2]});
        return std::atan2(n[0], n[1]) - PI / 2;
    }
    const DVec2 n = unit2({w[0], w[1]});
    return PI / 2 - std::atan2(n[0], n[1]);
}

void rotate_drag(Context* ctx, const Frame& f) {
    for (Manip& r : ctx->manips) {
        if (!(any_flag(r) && (f.moved || r.active) && f.held)) {
            r.active = false;
            continue;
        }
        const bool hx = r.hover_axis[0], hy = r.hover_axis[1], hz = r.hover_axis[2];
        const bool facing = (hx && r.ring_facing[0]) || (hy && r.ring_facing[1]) || (hz && r.ring_facing[2]);
        const double g = r.angle;
        DVec3 a = {hx ? 1.0 : 0.0, hy ? 1.0 : 0.0, hz ? 1.0 : 0.0};
        if (light(r) && !hz) {
            a = add(mul(DVec3{std::cos(g), std::sin(g), 0}, a[0]), mul(DVec3{-std::sin(g), std::cos(g), 0}, a[1]));
        } else if (r.kind == Manip_Kind::Camera && hx) {
            a = {-std::sin(g), std::cos(g), 0};
        }
        bool negate_light_angle = false;
        if (facing && dot(a, ctx->camera_forward) < 0) {
            if (light(r)) negate_light_angle = true;
            else a = mul(a, -1);
        }
        const DVec3 c = r.position;
        if (!r.active) {
            r.press_view_point = f.p;
            const Ray ray = mouse_ray(f.p, *ctx);
            const double t = ray_plane(ray.origin, ray.direction, c, a);
            const DVec3 x = add(ray.origin, mul(ray.direction, t));
            const DVec3 u = unit(cross(a, unit(sub(x, c))));
            r.drag_tangent = unit2(sub2(project_scaled(add(x, u), *ctx), r.press_view_point));
            r.drag_tangent = {-r.drag_tangent[0], -r.drag_tangent[1]};
            r.drag_delta = {0, 0};
            const DVec3 w = sub(x, c);
            if (facing) {
                const DVec3 v = unit(sub(c, ray.origin));
                const DVec3 u1 = unit(cross(v, ctx->camera_up));
                const DVec3 u2 = unit(cross(v, u1));
                const DVec2 n = unit2({dot(u1, w), dot(u2, w)});
                r.press_values[0] = PI / 2 - std::atan2(n[0], n[1]);
            } else {
                r.press_values[0] = angle_on_ring(w, hx ? 0 : hy ? 1 : 2);
            }
            if (two_point(r) && !hz && r.angle > 0) r.press_values[0] = -r.press_values[0];
        }
        r.active = true;
        r.drag_delta[0] += f.io->mouse_delta[0];
        r.drag_delta[1] += -double(f.io->mouse_delta[1]);
        double theta;
        if (r.hover_center) {
            const DVec2 centre = project_scaled(c, *ctx);
            const std::array<double, 2> last = {double(f.io->mouse_pos[0] - f.io->mouse_delta[0]),
                                                double(f.io->mouse_pos[1] - f.io->mouse_delta[1])};
            const DVec2 before = sub2(scaled_window(last, f, *ctx), centre), now = sub2(f.p, centre);
            double change = std::atan2(now[1], now[0]) - std::atan2(before[1], before[0]);
            change = -change;
            change -= 2 * PI * std::floor(change / (2 * PI) + 0.5);
            r.values[0] += change;
            theta = r.values[0];
            const DVec2 pv = sub2(r.press_view_point, centre);
            r.press_values[0] = PI - std::atan2(pv[1], pv[0]);
        } else {
            const DVec2 motion = {2 * r.drag_delta[0] / f.rect.width * ctx->view_extent[0],
                                  2 * r.drag_delta[1] / f.rect.height * ctx->view_extent[1]};
            theta = 3.333 * dot2(r.drag_tangent, motion);
            if (r.kind == Manip_Kind::Camera && hx) theta = -theta;
        }
        if (r.shift_only) theta = std::floor(theta / 0.2617993877991494 + 0.5) * 0.2617993877991494;
        r.values[0] = theta;
        DVec3 axis = unit(a);
        if (light(r)) {
            if (hx) axis = {0, 1, 0};
            else if (hy) axis = {0, -1, 0};
            else
                axis = mul(base::quat_rotate(r.rotation, DVec3{1, 0, 0}), -1);
        }
        const double sh = std::sin(theta / 2);
        const base::DQuat delta = {sh * axis[0], sh * axis[1], sh * axis[2], std::cos(theta / 2)};
        r.drag_rotation = base::quat_mul(delta, r.rotation);
        if (light(r) && negate_light_angle) r.values[0] = -theta;
    }
}

void scale_drag(Context* ctx, const Frame& f) {
    for (Manip& r : ctx->manips) {
        if (!(any_flag(r) && (f.moved || r.active) && f.held)) {
            r.active = false;
            r.press_mouse = f.m;
            continue;
        }
        r.active = true;
        const DVec2 b = f.p, p = scaled_position(r.press_mouse, f.rect, *ctx), s = project_scaled(r.position, *ctx);
        if (r.hover_center) {
            const double denom = len2(sub2(s, p));
            const double k = denom > 0 ? len2(sub2(s, b)) / denom : 1;
            r.extent2 = {k, k, k};
            continue;
        }
        const auto ratio = [&](const DVec3& d) {
            return screen_axis_ratio(r, ctx->view_projection, base::quat_rotate(r.rotation, d), p, b, s,
                                     ctx->view_extent);
        };
        const bool x = r.hover_axis[0], y = r.hover_axis[1], z = r.hover_axis[2];
        if (x && y) {
            const double k = ratio({1, 1, 0});
            r.extent2 = {k, k, 1};
        } else if (y && z) {
            const double k = ratio({0, 1, 1});
            r.extent2 = {1, k, k};
        } else if (x && z) {
            const double k = ratio({1, 0, 1});
            r.extent2 = {k, 1, k};
        } else if (x) {
            r.extent2 = {ratio({1, 0, 0}), 1, 1};
        } else if (y) {
            r.extent2 = {1, ratio({0, 1, 0}), 1};
        } else if (z) {
            r.extent2 = {1, 1, ratio({0, 0, 1})};
        }
    }
}

// ---------------------------------------------------------------------------
// Value handles

DVec3 basis_column(const Manip& r, int c) { return base::mat4_column3(r.basis, c); }
DVec3 in_basis(const Manip& r, const DVec3& v) {
    return add(add(mul(basis_column(r, 0), v[0]), mul(basis_column(r, 1), v[1])), mul(basis_column(r, 2), v[2]));
}
DVec3 torus_centre(const Manip& r, int l) {
    const double th = l * PI / 2, rad = r.extent2[1];
    return add(r.position, in_basis(r, {rad * std::cos(th), rad * std::sin(th), 0}));
}

struct Hover_Info {
    int64_t value_index = 0;
    int64_t position_index = 0;
    bool inner = false;
    DVec3 center{};
    bool valid = true;
};

void toroidal_hover(Context* ctx, Manip* r, const Frame& f) {
    if (r->active && any_axis(*r)) return;
    r->hover_axis = {};
    if (ctx->camera_moved) {
        r->hover_center = false;
        return;
    }
    const double s = r->gizmo_scale;
    const Ray ray = mouse_ray(f.p, *ctx);
    std::vector<Hover_Info> list;
    int counts[4] = {};
    for (int value = 0; value < 2; ++value) {
        if (r->values[size_t(value)] == 0) continue;
        for (int l = 0; l < 4; ++l) {
            const double th = l * PI / 2;
            const DVec3 c = torus_centre(*r, l);
            const DVec3 tangent = in_basis(*r, {-std::sin(th), std::cos(th), 0});
            const DVec3 radial = in_basis(*r, {std::cos(th), std::sin(th), 0});
            const DVec3 n = (value == 0 || l % 2 == 0) ? tangent : radial;
            const double t = ray_plane(ray.origin, ray.direction, c, n);
            if (!std::isfinite(t)) continue;
            const double dist = len(sub(add(ray.origin, mul(ray.direction, t)), c));
            if (dist < s) {
                list.push_back({value, l, dist < 0.4 * s, c, true});
                ++counts[l];
            }
        }
    }
    if (r->values[2] != 0) {
        const double phi = -r->values[2] * PI / 2, rad = r->extent2[1];
        const DVec3 c = add(r->position, in_basis(*r, {rad * std::cos(phi), rad * std::sin(phi), 0}));
        if (line_distance(c, ray) < 0.3 * s) list.push_back({2, -1, false, c, true});
    }
    for (int l = 0; l < 4; ++l) {
        if (counts[l] != 2) continue;
        Hover_Info* first = nullptr;
        for (Hover_Info& h : list)
            if (h.position_index == l && h.value_index < 2) {
                if (!first) first = &h;
            }
        const int64_t drop = first && first->inner ? 0 : 1;
        for (Hover_Info& h : list)
            if (h.position_index == l && h.value_index == drop) h.valid = false;
    }
    const Hover_Info* winner = nullptr;
    double best = 999999.9;
    for (const Hover_Info& h : list) {
        if (!h.valid) continue;
        const double d = pixel_distance(*ctx, h.center, f);
        if (d < best) {
            best = d;
            winner = &h;
        }
    }
    if (winner && !ctx->manip_hovered) {
        r->hover_axis[size_t(winner->value_index)] = true;
        r->handle_pos[size_t(winner->value_index)] = winner->position_index;
    }
}

void grid_hover(Context* ctx, Manip* r, const Frame& f) {
    if (r->active) return;
    r->hover_axis = {};
    if (f.drag_running) return;
    if (ctx->camera_moved) {
        r->hover_center = false;
        return;
    }
    if (r->subtype != 1) return;
    const double fz = r->kind == Manip_Kind::Vector_Field_Force ? -1 : 1;
    const DVec3 dots[3] = {add(r->position, mul(basis_column(*r, 0), -0.5 * r->extent[0])),
                           add(r->position, mul(basis_column(*r, 1), -0.5 * r->extent[1])),
                           add(r->position, mul(basis_column(*r, 2), fz * 0.5 * r->extent[2]))};
    for (int i = 0; i < 3; ++i)
        if (pixel_distance(*ctx, dots[i], f) < DOT_PIXELS) {
            r->hover_axis[size_t(i)] = true;
            break;
        }
}

void value_hover(Context* ctx, const Frame& f) {
    for (Manip& r : ctx->specific_manips) {
        if (r.kind == Manip_Kind::Toroidal_Force) toroidal_hover(ctx, &r, f);
        else if (is_grid(r.kind)) grid_hover(ctx, &r, f);
        else if (r.kind == Manip_Kind::Domain_Bounds) r.hover_axis = {};
    }
    for (Manip& r : ctx->specific_manips) r.hovered = any_axis(r);
}

// Whether a value drag holds this frame; when it does not, the record waits
// for the next press with the values of its hovered handles.
bool value_drag_holds(Manip* r, const Frame& f) {
    if (any_axis(*r) && (f.pressed || (r->active && f.held))) return true;
    r->active = false;
    r->press_mouse = {double(f.io->mouse_pos[0]), double(f.io->mouse_pos[1])};
    for (int i = 0; i < 3; ++i)
        if (r->hover_axis[size_t(i)]) r->press_values[size_t(i)] = r->values[size_t(i)];
    return false;
}

void toroidal_drag(Context* ctx, Manip* r, const Frame& f) {
    if (!value_drag_holds(r, f)) {
        r->value_drag = false;
        return;
    }
    if (!r->active) r->drag_delta = {0, 0};
    r->value_drag = true;
    const DVec2 press_p = scaled_window({r->press_mouse[0], r->press_mouse[1]}, f, *ctx);
    const Ray press_ray = mouse_ray(press_p, *ctx), now_ray = mouse_ray(f.p, *ctx);
    if (r->hover_axis[1]) {
        const DVec3 c = torus_centre(*r, int(r->handle_pos[1]));
        r->values[1] = r->press_values[1] - 20 * (line_distance(c, now_ray) - line_distance(c, press_ray));
    }
    const bool v0 = r->hover_axis[0] && !r->hover_axis[2], v2 = r->hover_axis[2] && !r->hover_axis[0];
    if (v0 || v2) {
        DVec3 point = r->position, n = basis_column(*r, 2);
        if (v0) {
            point = torus_centre(*r, int(r->handle_pos[0]));
            switch (r->handle_pos[0]) {
            case 0: n = mul(basis_column(*r, 1), -1); break;
            case 1: n = basis_column(*r, 0); break;
            case 2: n = basis_column(*r, 1); break;
            case 3: n = mul(basis_column(*r, 0), -1); break;
            default: break;
            }
        }
        const double t = ray_plane(press_ray.origin, press_ray.direction, point, n);
        const DVec3 x = add(press_ray.origin, mul(press_ray.direction, t));
        const DVec3 motion = unit(cross(n, unit(sub(x, point))));
        const DVec2 u = unit2(sub2(project_scaled(add(x, motion), *ctx), press_p));
        const size_t k = v0 ? 0 : 2;
        r->values[k] = r->press_values[k] + dot2(sub2(f.p, press_p), u);
    }
    r->active = true;
}

void grid_drag(Context* ctx, Manip* r, const Frame& f) {
    if (!value_drag_holds(r, f)) return;
    if (!r->active) r->drag_delta = {0, 0};
    r->active = true;
    double k = 0;
    const bool has_axis = r->axis >= 0 && r->axis <= 2;
    if (has_axis) {
        const int ax = int(r->axis);
        const DVec3 o = mul(basis_column(*r, ax), -0.5 * r->extent[size_t(ax)]);
        const DVec2 press_view = view_position({r->press_mouse[0], r->press_mouse[1]}, f.rect);
        const DVec2 moved = sub2(f.m, press_view);
        const DVec2 a = project_scaled(r->position, *ctx), b = project_scaled(add(r->position, o), *ctx);
        const DVec2 ndc = {(a[0] - b[0]) / ctx->view_extent[0], (a[1] - b[1]) / ctx->view_extent[1]};
        k = dot2(moved, ndc) * 0.25 / r->extent[size_t(ax)];
    }
    for (int i = 0; i < 3; ++i)
        if (r->hover_axis[size_t(i)])
            r->values[size_t(i)] = has_axis ? std::clamp(r->press_values[size_t(i)] + k, 0.0, 1.0) : 0.0;
}

}  // namespace

// ---------------------------------------------------------------------------
// The per-frame entry points

DVec2 view_position(std::array<double, 2> mouse, const View_Rect& rect) {
    return {mouse[0] - rect.x, rect.height - (mouse[1] - rect.y)};
}

bool view_inside(const DVec2& m, const View_Rect& rect) {
    return m[0] >= 0 && m[0] < rect.width && m[1] >= 0 && m[1] < rect.height;
}

DVec2 scaled_position(const DVec2& m, const View_Rect& rect, const Context& ctx) {
    const double w = std::max(rect.width, 1), h = std::max(rect.height, 1);
    return {(2 * m[0] / w - 1) * ctx.view_extent[0], (2 * m[1] / h - 1) * ctx.view_extent[1]};
}

Ray mouse_ray(const DVec2& p, const Context& ctx) {
    Ray r;
    if (ctx.orthographic) {
        r.origin = add(ctx.camera_position, add(mul(ctx.camera_right, p[0] * ctx.orthographic_width),
                                                mul(ctx.camera_up, p[1] * ctx.orthographic_width)));
        r.direction = ctx.camera_forward;
        return r;
    }
    const double k = std::tan(ctx.fov * 0.5 * 0.017453292519943295);
    const double h_over_w = ctx.aspect_ratio > 0 ? 1 / ctx.aspect_ratio : 1;
    r.origin = ctx.camera_position;
    r.direction = unit(add(ctx.camera_forward,
                           add(mul(ctx.camera_right, p[0] * k), mul(ctx.camera_up, p[1] * k * h_over_w))));
    return r;
}

namespace {
base::DVec4 clip_of(const DVec3& x, const base::DMat4& m) {
    base::DVec4 c{};
    for (size_t row = 0; row < 4; ++row) c[row] = m[row] * x[0] + m[4 + row] * x[1] + m[8 + row] * x[2] + m[12 + row];
    return c;
}
}  // namespace

DVec2 project_to_view(const DVec3& x, const Context& ctx, double width, double height) {
    const base::DVec4 c = clip_of(x, ctx.view_projection);
    return {(c[0] / c[3] * 0.5 + 0.5) * width, (c[1] / c[3] * 0.5 + 0.5) * height};
}

DVec2 project_scaled(const DVec3& x, const Context& ctx) {
    const base::DVec4 c = clip_of(x, ctx.view_projection);
    return {c[0] / c[3] * ctx.view_extent[0], c[1] / c[3] * ctx.view_extent[1]};
}

double ray_capped_cone(const DVec3& o, const DVec3& d, const DVec3& a, const DVec3& b, double ra, double rb) {
    const DVec3 ba = sub(b, a), oa = sub(o, a), ob = sub(o, b);
    const double m0 = dot(ba, ba), m1 = dot(oa, ba), m2 = dot(d, ba), m3 = dot(d, oa), m5 = dot(oa, oa),
                 m9 = dot(ob, ba);
    const auto sq = [](const DVec3& v) { return dot(v, v); };
    if (m1 < 0) {
        if (sq(sub(mul(oa, m2), mul(d, m1))) < ra * ra * m2 * m2) return -m1 / m2;
    } else if (m9 > 0) {
        if (sq(sub(mul(ob, m2), mul(d, m9))) < rb * rb * m2 * m2) return -m9 / m2;
    }
    const double rr = ra - rb, hy = m0 + rr * rr;
    const double k2 = m0 * m0 - m2 * m2 * hy;
    const double k1 = m0 * m0 * m3 - m1 * m2 * hy + m0 * ra * rr * m2;
    const double k0 = m0 * m0 * m5 - m1 * m1 * hy + m0 * ra * (2 * rr * m1 - m0 * ra);
    const double h = k1 * k1 - k2 * k0;
    if (h < 0) return -1;
    const double t = (-k1 - std::sqrt(h)) / k2;
    const double y = m1 + t * m2;
    if (y > 0 && y < m0) return t;
    return -1;
}

double ray_torus(const DVec3& o, const DVec3& d, double big_r, double small_r) {
    const double ra2 = big_r * big_r, rb2 = small_r * small_r;
    const double m = dot(o, o), n = dot(o, d);
    double k = (m - rb2 - ra2) / 2;
    double k3 = n;
    double k2 = n * n + ra2 * d[2] * d[2] + k;
    double k1 = k * n + ra2 * o[2] * d[2];
    double k0 = k * k + ra2 * o[2] * o[2] - ra2 * rb2;
    bool inverted = false;
    if (std::abs(k3 * (k3 * k3 - k2) + k1) < 0.01) {
        inverted = true;
        std::swap(k1, k3);
        const double j = 1 / k0;
        k0 = j;
        k1 *= j;
        k2 *= j;
        k3 *= j;
    }
    double c2 = (2 * k2 - 3 * k3 * k3) / 3;
    double c1 = 2 * (k3 * (k3 * k3 - k2) + k1);
    double c0 = (k3 * (k3 * (-3 * k3 * k3 + 4 * k2) - 8 * k1) + 4 * k0) / 3;
    const double q = c2 * c2 + c0;
    const double s = 3 * c0 * c2 - c2 * c2 * c2 - c1 * c1;
    const double h = s * s - q * q * q;
    double z;
    if (h < 0) {
        const double sq = std::sqrt(q);
        z = 2 * sq * std::cos(std::acos(s / (sq * q)) / 3);
    } else {
        const double v = std::pow(std::sqrt(h) + std::abs(s), 0.3333333333333333);
        const double sign = s > 0 ? 1 : s < 0 ? -1 : 0;
        z = sign * std::abs(v + q / v);
    }
    z = c2 - z;
    double d1 = z - 3 * c2;
    double d2 = z * z - 3 * c0;
    if (std::abs(d1) < 1e-4) {
        if (d2 < 0) return -1;
        d2 = std::sqrt(d2);
    } else {
        if (d1 < 0) return -1;
        d1 = std::sqrt(d1 / 2);
        d2 = c1 / d1;
    }
    double result = 1e20;
    const auto consider = [&](double t) {
        if (inverted) t = 2 / t;
        if (t > 0) result = std::min(result, t);
    };
    double g = d1 * d1 - z + d2;
    if (g > 0) {
        const double sg = std::sqrt(g);
        consider(-d1 - sg - k3);
        consider(-d1 + sg - k3);
    }
    g = d1 * d1 - z - d2;
    if (g > 0) {
        const double sg = std::sqrt(g);
        consider(d1 - sg - k3);
        consider(d1 + sg - k3);
    }
    return result;
}

double hit_axis_arrows(const Context& ctx, const Manip& m, const DVec3& direction, const DVec2& p, bool local,
                       DVec3* distances, std::array<bool, 3>* hits) {
    const double s = m.gizmo_scale;
    const DVec3 o = test_origin(ctx, p), c = m.position;
    double smallest = BIG;
    for (int i = 0; i < 3; ++i) {
        const DVec3 e = axis_vector(m, i, local);
        double shaft = ray_capped_cone(o, direction, c, add(c, e), 0.03 * s, 0.03 * s);
        double head = ray_capped_cone(o, direction, add(c, e), add(c, mul(e, 1.18864)), 0.072 * s, 0);
        if (!(shaft > 0)) shaft = BIG;
        if (!(head > 0)) head = BIG;
        const double d = std::min(shaft, head);
        (*distances)[size_t(i)] = d;
        (*hits)[size_t(i)] = d != BIG;
        smallest = std::min(smallest, d);
    }
    return smallest;
}

void hit_axis_planes(std::array<bool, 3>* winners, const Context& ctx, const Manip& m, const DVec3& direction,
                     const DVec2& p, bool local, double* smallest, bool* any_hit, DVec3* distances) {
    static constexpr double corners[3][3][3] = {
        {{0.49, 0.49, 0}, {0.25, 0.49, 0}, {0.49, 0.25, 0}},
        {{0, 0.49, 0.49}, {0, 0.25, 0.49}, {0, 0.49, 0.25}},
        {{0.49, 0, 0.49}, {0.25, 0, 0.49}, {0.49, 0, 0.25}},
    };
    const DVec3 o = test_origin(ctx, p);
    const auto corner = [&](int plane, int k) {
        DVec3 v = {corners[plane][k][0] * m.gizmo_scale, corners[plane][k][1] * m.gizmo_scale,
                   corners[plane][k][2] * m.gizmo_scale};
        if (local) v = base::quat_rotate(m.rotation, v);
        return add(m.position, v);
    };
    DVec3 d{};
    for (int i = 0; i < 3; ++i) d[size_t(i)] = ray_triangle(o, direction, corner(i, 0), corner(i, 1), corner(i, 2));
    double a = BIG;
    for (double x : d)
        if (x > 0) a = std::min(a, x);
    *any_hit = std::max({d[0], d[1], d[2]}) > 0;
    *winners = {};
    if (a == BIG || !*any_hit) {
        *smallest = BIG;
        *distances = {BIG, BIG, BIG};
        return;
    }
    *smallest = a;
    *distances = d;
    for (int i = 0; i < 3; ++i) (*winners)[size_t(i)] = d[size_t(i)] == a;
}

void hover_axis_lines(const Context& ctx, Manip* m, const DVec3& direction, const DVec2& p, const DVec2& mouse_view,
                      double width, double height, bool local) {
    const DVec3 o = test_origin(ctx, p);
    const DVec3 w = sub(o, m->position);
    int winner = -1;
    double best = BIG;
    for (int i = 0; i < 3; ++i) {
        const DVec3 d2 = mul(axis_vector(*m, i, local), 1.18864);
        const DVec3& d1 = direction;
        const double a = dot(d2, d2), e = dot(d1, d1), b = dot(d1, d2);
        const double den = e * a - b * b;
        if (a < 1e-9 || e < 1e-9 || std::abs(den) < 1e-9) continue;
        const double sc = (b * dot(d2, w) - dot(d1, w) * a) / den;
        const double tc = std::clamp((sc * b + dot(d2, w)) / a, 0.0, 1.0);
        const DVec3 point = add(m->position, mul(d2, tc));
        const double dist = len2(sub2(project_to_view(point, ctx, width, height), mouse_view));
        if (dist < best) {
            best = dist;
            winner = i;
        }
    }
    m->hover_axis = {};
    if (winner >= 0 && best < LINE_PIXELS) m->hover_axis[size_t(winner)] = true;
}

double screen_axis_ratio(const Manip& m, const base::DMat4& view_projection, const DVec3& axis, const DVec2& press,
                         const DVec2& current, const DVec2& centre, const DVec2& view_scale) {
    const base::DVec4 c = clip_of(add(m.position, mul(axis, m.gizmo_scale)), view_projection);
    const DVec2 e = {c[0] / c[3] * view_scale[0] - centre[0], c[1] / c[3] * view_scale[1] - centre[1]};
    const double num = dot2(sub2(current, centre), e), den = dot2(sub2(press, centre), e);
    return std::abs(num / den);
}

void get_manip_hoverinfo(Context* ctx, uint64_t widget_id, const View_Rect& rect, kui::Context* ui) {
    update_gizmo_scales(ctx, rect.width, rect.height, ui->style.scale);
    ctx->manip_hovered = false;
    std::vector<double>& dist = hover_distances();
    if (dist.size() < ctx->manips.size()) dist.resize(ctx->manips.size(), 0.0);
    std::fill(dist.begin(), dist.begin() + std::ptrdiff_t(ctx->manips.size()), BIG);

    const kui::Io& io = ui->io;
    const kui::Modifiers shift = kui::bit(kui::Modifier_Key::Shift);
    for (Manip& r : ctx->manips) r.shift_only = io.modifiers == shift;
    Frame f;
    f.io = &io;
    f.rect = rect;
    for (const Manip& r : ctx->manips) f.drag_running |= r.active;
    for (const Manip& r : ctx->specific_manips) f.drag_running |= r.active;
    f.m = view_position({double(io.mouse_pos[0]), double(io.mouse_pos[1])}, rect);
    f.p = scaled_position(f.m, rect, *ctx);
    f.inside = view_inside(f.m, rect);
    f.hot = widget_id != 0 && (ui->hover_id == widget_id || ui->active_id == widget_id);
    const kui::Mouse_Buttons left = kui::bit(kui::Mouse_Button::Left);
    f.held = io.mouse_down == left;
    f.pressed = io.mouse_pressed == left;
    f.moved = io.mouse_delta[0] != 0 || io.mouse_delta[1] != 0;

    const auto some_hovered = [](const std::vector<Manip>& a) {
        return std::any_of(a.begin(), a.end(), [](const Manip& r) { return r.hovered; });
    };
    switch (ctx->manip_mode) {
    case Manip_Mode::Move:
        if (!f.drag_running) move_pass(ctx, f);
        ctx->manip_hovered = some_hovered(ctx->manips);
        break;
    case Manip_Mode::Rotate:
        rotate_pass(ctx, f);
        ctx->manip_hovered = some_hovered(ctx->manips);
        break;
    case Manip_Mode::Scale: scale_pass(ctx, f); break;
    case Manip_Mode::Hidden: break;
    }
    if (!ctx->manip_hover_latch || !f.held) ctx->manip_hover_latch = some_hovered(ctx->manips);
    if (!f.hot)
        for (Manip& r : ctx->manips) r.hover_axis = {};
    value_hover(ctx, f);
    if ((!ctx->manip_hover_latch || !f.held) && some_hovered(ctx->specific_manips)) ctx->manip_hover_latch = true;
    if (!f.hot)
        for (Manip& r : ctx->specific_manips) r.hover_axis = {};
    if (!f.hot) return;
    switch (ctx->manip_mode) {
    case Manip_Mode::Move: move_drag(ctx, f); break;
    case Manip_Mode::Rotate: rotate_drag(ctx, f); break;
    case Manip_Mode::Scale: scale_drag(ctx, f); break;
    case Manip_Mode::Hidden: break;
    }
    if (ctx->specific_manips.empty()) return;
    for (Manip& r : ctx->specific_manips) {
        if (r.kind == Manip_Kind::Toroidal_Force) toroidal_drag(ctx, &r, f);
        else if (is_grid(r.kind)) grid_drag(ctx, &r, f);
    }
}

}  // namespace overlay
