#include "cindrova2/overlay/vertex_shapes.h"

#include <cmath>
#include <cstring>

#include "base/gl/gl.h"

namespace overlay {

namespace {

constexpr Point cube_triangles[36] = {
    {-1, 1, -1, 1}, {1, -1, -1, 1}, {-1, -1, -1, 1},  // z = -1
    {-1, 1, -1, 1}, {1, 1, -1, 1},  {1, -1, -1, 1},
    {1, 1, 1, 1},   {-1, 1, -1, 1}, {-1, 1, 1, 1},    // y = 1
    {1, 1, -1, 1},  {-1, 1, -1, 1}, {1, 1, 1, 1},
    {1, -1, 1, 1},  {1, 1, -1, 1},  {1, 1, 1, 1},     // x = 1
    {1, -1, -1, 1}, {1, 1, -1, 1},  {1, -1, 1, 1},
    {-1, -1, 1, 1}, {1, -1, -1, 1}, {1, -1, 1, 1},    // y = -1
    {-1, -1, -1, 1}, {1, -1, -1, 1}, {-1, -1, 1, 1},
    {-1, 1, 1, 1},  {-1, -1, -1, 1}, {-1, -1, 1, 1},  // x = -1
    {-1, 1, -1, 1}, {-1, -1, -1, 1}, {-1, 1, 1, 1},
    {1, -1, 1, 1},  {-1, 1, 1, 1},  {-1, -1, 1, 1},   // z = 1
    {1, 1, 1, 1},   {-1, 1, 1, 1},  {1, -1, 1, 1},
};

constexpr Point cube_edges[24] = {
    {-1, -1, -1, 1}, {1, -1, -1, 1},  {-1, -1, -1, 1}, {-1, 1, -1, 1},
    {1, -1, -1, 1},  {1, 1, -1, 1},   {-1, 1, -1, 1},  {1, 1, -1, 1},
    {-1, -1, 1, 1},  {1, -1, 1, 1},   {-1, -1, 1, 1},  {-1, 1, 1, 1},
    {1, -1, 1, 1},   {1, 1, 1, 1},    {-1, 1, 1, 1},   {1, 1, 1, 1},
    {-1, -1, -1, 1}, {-1, -1, 1, 1},  {1, -1, -1, 1},  {1, -1, 1, 1},
    {-1, 1, -1, 1},  {-1, 1, 1, 1},   {1, 1, -1, 1},   {1, 1, 1, 1},
};

constexpr Point plane[6] = {
    {-1, 1, -1, 1}, {1, -1, -1, 1}, {-1, -1, -1, 1},
    {-1, 1, -1, 1}, {1, 1, -1, 1},  {1, -1, -1, 1},
};

constexpr Point plane_flipped[6] = {
    {-1, -1, -1, 1}, {1, -1, -1, 1}, {-1, 1, -1, 1},
    {1, -1, -1, 1},  {1, 1, -1, 1},  {-1, 1, -1, 1},
};

}  // namespace


float bits_as_float(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
}

uint32_t float_bits(float value) {
    uint32_t u;
    std::memcpy(&u, &value, 4);
    return u;
}

namespace {


base::Mat4 identity() { return base::mat4_identity<float>(); }
base::Mat4 mul(const base::Mat4& a, const base::Mat4& b) { return base::mat4_mul(a, b); }
base::Mat4 translation(float x, float y, float z) {
    base::Mat4 m = identity();
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}
base::Mat4 scaling(float x, float y, float z) {
    base::Mat4 m = identity();
    m[0] = x;
    m[5] = y;
    m[10] = z;
    return m;
}
// Rotation by radians about axis 0 (x), 1 (y) or 2 (z).
base::Mat4 rotation(int axis, double radians) {
    const float c = float(std::cos(radians)), s = float(std::sin(radians));
    base::Mat4 m = identity();
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    m[a * 4 + a] = c;
    m[a * 4 + b] = s;
    m[b * 4 + a] = -s;
    m[b * 4 + b] = c;
    return m;
}

constexpr double pi = 3.14159265358979323846;

std::vector<Vertex> records(std::span<const Point> points) {
    std::vector<Vertex> out;
    out.reserve(points.size());
    for (const Point& p : points) out.push_back({float(p[0]), float(p[1]), float(p[2]), float(p[3])});
    return out;
}

void add(std::vector<Vertex>* out, base::Vec3 p, float w = 1.0f) { out->push_back({p[0], p[1], p[2], w}); }

// The angle of ring vertex k of a 16-sided circle, in 32-bit floats.
float circle_angle(int k) { return float(k) * 6.2831855f * 0.0625f; }
base::Vec3 ring(float r, int k, float z) {
    const float a = circle_angle(k % 16);
    return {r * std::cos(a), r * std::sin(a), z};
}

// The fan that closes a 16-sided circle, facing -z.
void cap(std::vector<Vertex>* out, float r, float z, const Vertex* normal = nullptr) {
    for (int k = 0; k < 14; k++)
        for (int v : {0, k + 2, k + 1}) {
            add(out, ring(r, v, z));
            if (normal) out->push_back(*normal);
        }
}

// The cube mapped onto the axis-aligned box [lo, hi].
void box(std::vector<Vertex>* out, base::Vec3 lo, base::Vec3 hi) {
    const base::Mat4 m = mul(translation((lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2),
                             scaling((hi[0] - lo[0]) / 2, (hi[1] - lo[1]) / 2, (hi[2] - lo[2]) / 2));
    append_data(out, records(cube_triangle_vertices()), m, int32_t(0x3F800000));
}

// A bar turned by -45 degrees about z around its centre.
void diagonal_bar(std::vector<Vertex>* out, float cx, float cy, float half_length) {
    const float t = 0.0091f;
    const base::Mat4 m = mul(translation(cx, cy, 0), mul(rotation(2, -pi / 4), scaling(half_length, t, t)));
    append_data(out, records(cube_triangle_vertices()), m, int32_t(0x3F800000));
}

void both_windings(std::vector<Vertex>* out, std::initializer_list<base::Vec3> triangle) {
    for (const base::Vec3& p : triangle) add(out, p);
    for (auto it = std::rbegin(triangle); it != std::rend(triangle); ++it) add(out, *it);
}

// The corner handle placed in the plane of the axes other than `normal_axis`:
// scaled by half and turned (YZ: -90 degrees about y, XZ: +90 about x).
base::Mat4 corner_placement(int normal_axis) {
    const base::Mat4 half = scaling(0.5f, 0.5f, 0.5f);
    if (normal_axis == 0) return mul(rotation(1, -pi / 2), half);
    if (normal_axis == 1) return mul(rotation(0, pi / 2), half);
    return half;
}

// From +x (shafts, bars) or from +z (heads) onto axis a.
base::Mat4 x_onto(int a) { return a == 0 ? identity() : a == 1 ? rotation(2, pi / 2) : rotation(1, -pi / 2); }
base::Mat4 z_onto(int a) { return a == 0 ? rotation(1, pi / 2) : a == 1 ? rotation(0, -pi / 2) : identity(); }
base::Mat4 along(int a, float d) { return translation(a == 0 ? d : 0, a == 1 ? d : 0, a == 2 ? d : 0); }

// A line from the origin to the unit point of axis a, as stripes.
void axis_line(std::vector<Vertex>* shape, std::vector<Vertex>* lines, int a, uint32_t color, int32_t mode,
               std::span<const Vertex> plane) {
    const size_t first = lines->size();
    lines->push_back({0, 0, 0, 1});
    lines->push_back({a == 0 ? 1.0f : 0.0f, a == 1 ? 1.0f : 0.0f, a == 2 ? 1.0f : 0.0f, 1});
    append_data_line(shape, lines, first, identity(), color, mode, plane);
}

// Corner frames, enlarged frames, fills and enlarged fills of the three
// planes (YZ, XZ, XY) with their mode words.
struct Corner_Modes {
    int32_t frame[3], frame_enlarged[3], fill[3], fill_enlarged[3];
};

void append_corners(std::vector<Vertex>* out, const int32_t (&modes)[3], const std::vector<Vertex>& mesh) {
    for (int p = 0; p < 3; p++) append_data(out, mesh, corner_placement(p), modes[p]);
}

}  // namespace

std::span<const Point> cube_triangle_vertices() { return cube_triangles; }
std::span<const Point> cube_edge_vertices() { return cube_edges; }
std::span<const Point> plane_vertices() { return plane; }
std::span<const Point> plane_flipped_vertices() { return plane_flipped; }

std::vector<Point_F32> to_f32(std::span<const Point> points) {
    std::vector<Point_F32> out;
    out.reserve(points.size());
    for (const Point& p : points) out.push_back({float(p[0]), float(p[1]), float(p[2]), float(p[3])});
    return out;
}


std::vector<Vertex> generate_plane_vertices() { return records(plane_vertices()); }
std::vector<Vertex> generate_plane_flipped_vertices() { return records(plane_flipped_vertices()); }

Cube_Meshes generate_cube_vertices() { return {records(cube_triangle_vertices()), records(cube_edge_vertices())}; }

Corner_Meshes generate_corner_vertices() {
    Corner_Meshes c;
    const float t = 0.0091f, lo = 0.98f - 2 * t;
    for (std::vector<Vertex>* frame : {&c.frame, &c.frame_enlarged}) {
        box(frame, {lo, 0.5f, -t}, {0.98f, 0.98f, t});  // along y
        box(frame, {0.5f, lo, -t}, {0.98f, 0.98f, t});  // along x
    }
    const float d = float(0.24 * 0.7071067811865476);
    diagonal_bar(&c.frame, 0.62f + d, 0.9709f - d, 0.24f);
    diagonal_bar(&c.frame_enlarged, 0.74f, 0.7309f, float(0.24 * std::sqrt(2.0)));
    both_windings(&c.fill, {{0.9618f, 0.98f, 0}, {0.61357f, 0.96447f, 0}, {0.95298f, 0.62505f, 0}});
    both_windings(&c.fill_enlarged, {{0.9618f, 0.98f, 0}, {0.49357f, 0.96447f, 0}, {0.97357f, 0.48447f, 0}});
    return c;
}

std::vector<Vertex> generate_arrow_head_vertices() {
    std::vector<Vertex> out;
    for (int k = 0; k < 16; k++) {
        add(&out, {0, 0, 0.24f});
        add(&out, ring(0.072f, k, 0));
        add(&out, ring(0.072f, k + 1, 0));
    }
    cap(&out, 0.072f, 0);
    return out;
}

std::vector<Vertex> generate_arrow_light_shaft_vertices() {
    std::vector<Vertex> out;
    const float r = 0.06f;
    for (int k = 0; k < 16; k++) {
        for (auto [v, z] : {std::pair{k, 0.0f}, {k, -1.0f}, {k + 1, 0.0f}, {k + 1, 0.0f}, {k, -1.0f}, {k + 1, -1.0f}})
            add(&out, ring(r, v, z));
    }
    cap(&out, r, -1);
    return out;
}

std::vector<Vertex> generate_arrow_vertices_normals_head() {
    std::vector<Vertex> out;
    const float r = 0.072f, z0 = 0.105f;
    const float len = std::sqrt(0.24f * 0.24f + 0.072f * 0.072f);
    auto side_normal = [&](int k) {
        const float a = circle_angle(k % 16);
        return Vertex{0.24f * std::cos(a) / len, 0.24f * std::sin(a) / len, 0.072f / len, 0};
    };
    for (int k = 0; k < 16; k++) {
        add(&out, {0, 0, 0.345f});
        out.push_back({0, 0, 0, 0});
        add(&out, ring(r, k, z0));
        out.push_back(side_normal(k));
        add(&out, ring(r, k + 1, z0));
        out.push_back(side_normal(k + 1));
    }
    const Vertex down{0, 0, -1, 0};
    cap(&out, r, z0, &down);
    return out;
}

std::vector<Vertex> generate_arrow_vertices_normals_shaft() {
    std::vector<Vertex> out;
    const float r = 0.03f, top = 0.105f, bottom = -0.345f;
    const float turn = float(0.7109 * pi / 180), horizontal = 0.99986f, z = -0.016701f;
    auto normal = [&](int k, float towards) {
        const float a = circle_angle(k % 16) + towards;
        return Vertex{horizontal * std::cos(a), horizontal * std::sin(a), z, 0};
    };
    for (int k = 0; k < 16; k++) {
        const Vertex n0 = normal(k, turn), n1 = normal(k + 1, -turn);
        for (auto [v, h] : {std::pair{k, top}, {k, bottom}, {k + 1, top}, {k + 1, top}, {k, bottom}, {k + 1, bottom}}) {
            add(&out, ring(r, v, h));
            out.push_back(v == k ? n0 : n1);
        }
    }
    const Vertex down{0, 0, -1, 0};
    cap(&out, r, bottom, &down);
    return out;
}

void append_data(std::vector<Vertex>* shape, std::span<const Vertex> mesh, const base::Mat4& m, int32_t mode) {
    const float w_bits = bits_as_float(uint32_t(mode));
    for (const Vertex& v : mesh) {
        Vertex p{};
        for (int r = 0; r < 4; r++)
            p[size_t(r)] = m[size_t(r)] * v[0] + m[size_t(4 + r)] * v[1] + m[size_t(8 + r)] * v[2] + m[size_t(12 + r)] * v[3];
        if (p[3] != 0) {
            p[0] /= p[3];
            p[1] /= p[3];
            p[2] /= p[3];
        }
        shape->push_back({p[0], p[1], p[2], w_bits});
    }
}

void append_data_line(std::vector<Vertex>* shape, std::vector<Vertex>* lines, size_t first, const base::Mat4& m,
                      uint32_t color, int32_t mode, std::span<const Vertex> plane) {
    const float mode_bits = bits_as_float(uint32_t(mode)), color_bits = bits_as_float(color);
    for (size_t k = first; k < lines->size(); k++) {
        Vertex& v = (*lines)[k];
        Vertex p{};
        for (int r = 0; r < 4; r++)
            p[size_t(r)] = m[size_t(r)] * v[0] + m[size_t(4 + r)] * v[1] + m[size_t(8 + r)] * v[2] + m[size_t(12 + r)] * v[3];
        v = {p[0] / p[3], p[1] / p[3], p[2] / p[3], color_bits};
        if (k + 1 == lines->size()) break;
        const float index_bits = bits_as_float(uint32_t(int32_t(k)));
        for (const Vertex& t : plane) shape->push_back({t[0], t[1], index_bits, mode_bits});
    }
}

void place_vertex_data(Context* ctx, std::span<const Vertex> data, Vertex_Shape id) {
    Vertex_Shape_Range& range = ctx->vertex_shapes[size_t(id)];
    range.first = int64_t(ctx->vertices.size());
    if (!data.empty()) {
        std::vector<Vertex>& v = ctx->vertices;
        if (v.capacity() < v.size() + data.size())
            v.reserve((data.size() < 9 ? 8 : data.size()) + 2 * v.capacity());
        v.insert(v.end(), data.begin(), data.end());
    }
    range.count = int64_t(ctx->vertices.size()) - range.first;
}

std::vector<Vertex> generate_move_manip_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices(), cone = generate_arrow_head_vertices();
    const std::vector<Vertex> cube = generate_cube_vertices().triangles;
    const Corner_Meshes c = generate_corner_vertices();
    const Corner_Modes modes{{0x200, 0x401, 0x802}, {0x43, 0x83, 0x103}, {0x2200, 0x2401, 0x2802}, {0x2040, 0x2081, 0x2102}};
    append_corners(&out, modes.frame, c.frame);
    append_corners(&out, modes.frame_enlarged, c.frame_enlarged);
    const base::Mat4 shaft = mul(translation(0.33f, 0, 0), scaling(0.33f, 0.006f, 0.006f));
    for (int a = 0; a < 3; a++) append_data(&out, cube, mul(x_onto(a), shaft), 0x3C000 | a);
    const int32_t head_modes[3] = {0x1F4, 0x1ED, 0x1DE}, hovered_heads[3] = {0x20000B, 0x200013, 0x200023};
    for (int a = 0; a < 3; a++) append_data(&out, cone, mul(along(a, 1), z_onto(a)), head_modes[a]);
    for (int a = 0; a < 3; a++) append_data(&out, cone, mul(along(a, 1), z_onto(a)), hovered_heads[a]);
    append_corners(&out, modes.fill, c.fill);
    append_corners(&out, modes.fill_enlarged, c.fill_enlarged);
    const uint32_t colors[3] = {line_red, line_green, line_blue};
    for (int a = 0; a < 3; a++) {
        axis_line(&out, lines, a, colors[a], 0x100000 | head_modes[a], plane);
        axis_line(&out, lines, a, line_white, 0x300000 | (8 << a) | a, plane);
    }
    return out;
}

std::vector<Vertex> generate_rotate_manip_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices(), flipped = generate_plane_flipped_vertices();
    const std::vector<Vertex> shaft = generate_arrow_light_shaft_vertices();
    append_data(&out, shaft, identity(), 0xDC00);
    append_data(&out, shaft, identity(), 0x15C00);
    append_data(&out, plane, identity(), 0x25C00);
    append_data(&out, plane, translation(0, 0, 1), 0x7C00);
    append_data(&out, flipped, translation(0, 0, 1), 0x7C00);
    append_data(&out, generate_cube_vertices().triangles, identity(), 0x1001FC);
    struct Ring {
        int plane;  // 0: XY, 1: XZ, 2: YZ
        uint32_t color;
        int32_t mode;
    };
    const Ring rings[7] = {{0, line_translucent_black, 0xC01FC}, {0, line_blue, 0x4101C}, {0, line_white, 0x40020},
                           {1, line_green, 0x24082D},            {1, line_white, 0x240011}, {2, line_red, 0x440436},
                           {2, line_white, 0x44000A}};
    for (const Ring& r : rings) {
        const size_t first = lines->size();
        for (int i = 0; i < 100; i++) {
            const double a = double(i) / 99.0 * 2 * pi;
            const float c = float(std::cos(a)), s = float(std::sin(a));
            lines->push_back(r.plane == 0 ? Vertex{c, s, 0, 1} : r.plane == 1 ? Vertex{c, 0, s, 1} : Vertex{0, c, s, 1});
        }
        append_data_line(&out, lines, first, identity(), r.color, r.mode, plane);
    }
    return out;
}

std::vector<Vertex> generate_scale_manip_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices(), cube = generate_cube_vertices().triangles;
    const Corner_Meshes c = generate_corner_vertices();
    const int32_t box_modes[3] = {0x38034, 0x3802D, 0x3801E}, hovered_boxes[3] = {0x80000B, 0x800013, 0x800023};
    const base::Mat4 end_box = scaling(0.07f, 0.07f, 0.07f);
    for (int a = 0; a < 3; a++) append_data(&out, cube, mul(along(a, 1), end_box), box_modes[a]);
    for (int a = 0; a < 3; a++) append_data(&out, cube, mul(along(a, 1), end_box), hovered_boxes[a]);
    const base::Mat4 bar = mul(translation(0.33f, 0, 0), scaling(0.33f, 0.006f, 0.006f));
    for (int a = 0; a < 3; a++) append_data(&out, cube, mul(x_onto(a), bar), 0x2780 | a);
    append_data(&out, cube, scaling(0.13f, 0.13f, 0.13f), 0x11F803F);
    for (int a = 0; a < 3; a++) append_data(&out, plane, identity(), 0x200400 | (0x80 << a) | a);
    const Corner_Modes modes{{0x40000, 0x80001, 0x100002}, {0x8003, 0x10003, 0x20003}, {0x44000, 0x84001, 0x104002},
                             {0xC000, 0x14001, 0x24002}};
    append_corners(&out, modes.frame, c.frame);
    append_corners(&out, modes.frame_enlarged, c.frame_enlarged);
    append_corners(&out, modes.fill, c.fill);
    append_corners(&out, modes.fill_enlarged, c.fill_enlarged);
    const uint32_t colors[3] = {line_red, line_green, line_blue};
    for (int a = 0; a < 3; a++) {
        axis_line(&out, lines, a, colors[a], 0x400000 | box_modes[a], plane);
        axis_line(&out, lines, a, line_white, 0xC00000 | (8 << a) | a, plane);
    }
    return out;
}

std::vector<Vertex> generate_arrow_vertices() {
    std::vector<Vertex> out;
    append_data(&out, generate_arrow_vertices_normals_head(), identity(), 2);
    append_data(&out, generate_arrow_vertices_normals_shaft(), identity(), 4);
    return out;
}

namespace {

// One piece of points as stripes with the identity transform.
void light_piece(std::vector<Vertex>* shape, std::vector<Vertex>* lines, std::initializer_list<base::Vec3> points,
                 uint32_t color, int32_t mode, std::span<const Vertex> plane) {
    const size_t first = lines->size();
    for (const base::Vec3& p : points) add(lines, p);
    append_data_line(shape, lines, first, identity(), color, mode, plane);
}

// A ring of 100 points (the last back on the first) of radius r; axes picks
// the plane: 0 XY, 1 XZ, 2 YZ; the third coordinate is fixed.
void light_ring(std::vector<Vertex>* shape, std::vector<Vertex>* lines, float r, int axes, float fixed, uint32_t color,
                int32_t mode, std::span<const Vertex> plane) {
    const size_t first = lines->size();
    for (int k = 0; k < 100; k++) {
        const float a = float(k) / 99.0f * 3.1415927f * 2.0f;
        const float c = r * std::cos(a), s = r * std::sin(a);
        add(lines, axes == 0 ? base::Vec3{c, s, fixed} : axes == 1 ? base::Vec3{c, fixed, s} : base::Vec3{fixed, c, s});
    }
    append_data_line(shape, lines, first, identity(), color, mode, plane);
}

// The four rays at 0, 90, 180 and 270 degrees, from `from` (scaled ring
// point when from_ring) to the ring point at z = -3.
void light_rays(std::vector<Vertex>* shape, std::vector<Vertex>* lines, bool from_ring, std::span<const Vertex> plane) {
    for (int k = 0; k < 4; k++) {
        const float a = float(k) * 0.25f * 3.1415927f * 2.0f;
        const float c = 0.8f * std::cos(a), s = 0.8f * std::sin(a);
        light_piece(shape, lines, {from_ring ? base::Vec3{c, s, 0} : base::Vec3{0, 0, 0}, {c, s, -3}}, line_light_yellow, 0x4,
                    plane);
    }
}

}  // namespace

std::vector<Vertex> generate_point_light_manip_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices();
    for (int axes = 0; axes < 3; axes++) light_ring(&out, lines, 1, axes, 0, line_light_yellow, 0x4, plane);
    light_ring(&out, lines, 1, 0, 0, line_light_yellow, 0xC, plane);
    light_piece(&out, lines, {{0, 0, 0}, {1, 0, 0}}, line_light_grey, 0x14, plane);
    light_piece(&out, lines, {{0.24f, 0.24f, 0}, {-0.24f, -0.24f, 0}}, line_light_grey, 0x24, plane);
    light_piece(&out, lines, {{-0.24f, 0.24f, 0}, {0.24f, -0.24f, 0}}, line_light_grey, 0x24, plane);
    return out;
}

std::vector<Vertex> generate_dir_light_manip_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices();
    light_ring(&out, lines, 0.8f, 0, 0, line_light_yellow, 0x4, plane);
    light_rays(&out, lines, true, plane);
    light_piece(&out, lines, {{0, 0, 0}, {1, 0, 0}}, line_light_yellow, 0xC, plane);
    return out;
}

std::vector<Vertex> generate_ambient_light_manip_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices();
    append_data(&out, generate_cube_vertices().triangles, identity(), 0x4);
    for (int axes = 0; axes < 3; axes++) light_ring(&out, lines, 1, axes, 0, line_light_yellow, 0x0, plane);
    return out;
}

std::vector<Vertex> generate_spot_light_manip_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices();
    light_ring(&out, lines, 0.8f, 0, -3, line_light_yellow, 0x4, plane);
    light_rays(&out, lines, false, plane);
    light_piece(&out, lines, {{0, 0, 0}, {1, 0, 0}}, line_light_yellow, 0xC, plane);
    return out;
}

std::vector<Vertex> generate_point_force_manip_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices();
    append_data(&out, generate_cube_vertices().triangles, identity(), 0x8);
    for (int axes = 0; axes < 3; axes++) light_ring(&out, lines, 1, axes, 0, line_force_blue, 0x4, plane);
    return out;
}

std::vector<Vertex> generate_line_force_manip_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices(), head = generate_arrow_head_vertices();
    append_data(&out, generate_cube_vertices().triangles, identity(), 0x8);
    append_data(&out, head, identity(), 0x80);
    append_data(&out, head, identity(), 0x200);
    light_ring(&out, lines, 1, 0, 0, line_force_blue, 0x14, plane);
    light_ring(&out, lines, 1, 0, 0, line_force_blue, 0x24, plane);
    light_piece(&out, lines, {{0, 0, 1}, {0, 0, 0}}, line_force_blue, 0x44, plane);
    light_piece(&out, lines, {{0, 0, 1}, {0, 0, -1}}, line_force_blue, 0x404, plane);
    const size_t first = lines->size();
    for (int k = 0; k < 100; k++) {
        const float theta = (float(k) / 99.0f * 3.1415927f * 2.0f) * 0.83f + 0.53407073f + 3.1415927f;
        add(lines, {0.7f * std::cos(theta), 0.7f * std::sin(theta), 0});
    }
    append_data_line(&out, lines, first, identity(), line_force_blue, 0x104, plane);
    return out;
}

std::vector<Vertex> generate_torus_force_manip_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices(), head = generate_arrow_head_vertices();
    append_data(&out, generate_cube_vertices().triangles, identity(), 0x8);
    for (int p = 0; p < 4; p++) append_data(&out, head, identity(), 0x20 + p * 0x40);
    // The repel heads point along -Y from y = -1; the program turns each.
    const base::Mat4 repel = mul(translation(0, -1, 0), rotation(0, pi / 2));
    for (int p = 0; p < 4; p++)
        for (int q = 0; q < 4; q++) append_data(&out, head, repel, 0x200 + p * 0x40 + q * 0x1000);
    append_data(&out, head, identity(), 0x800);
    light_ring(&out, lines, 1, 0, 0, line_force_blue, 0x4, plane);
    for (int p = 0; p < 4; p++) light_ring(&out, lines, 0.7f, 0, 0, line_force_blue, 0x14 + p * 0x40, plane);
    for (int p = 0; p < 4; p++) {
        const int32_t mode = 0x104 + p * 0x40;
        light_piece(&out, lines, {{0, 0.5f, 0}, {0, 0, 0}}, line_force_blue, mode, plane);
        light_piece(&out, lines, {{0, -0.5f, 0}, {0, -0.0f, 0}}, line_force_blue, mode, plane);
        light_piece(&out, lines, {{0.5f, 0, 0}, {0, 0, 0}}, line_force_blue, mode, plane);
        light_piece(&out, lines, {{-0.5f, 0, 0}, {-0.0f, 0, 0}}, line_force_blue, mode, plane);
    }
    light_ring(&out, lines, 1, 0, 0, line_force_blue, 0x404, plane);
    return out;
}

std::vector<Vertex> generate_vector_force_manip_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices();
    append_data(&out, plane, identity(), 0x10);
    append_data(&out, generate_plane_flipped_vertices(), identity(), 0x10);
    const struct {
        base::Vec3 a, b;
        int32_t mode;
    } edges[15] = {
        {{-1, -1, -1}, {1, -1, -1}, 0x604}, {{1, -1, -1}, {1, 1, -1}, 0x504}, {{1, 1, -1}, {-1, 1, -1}, 0x604},
        {{-1, 1, -1}, {-1, -1, -1}, 0x504}, {{-1, -1, 1}, {1, -1, 1}, 0x604}, {{1, -1, 1}, {1, 1, 1}, 0x504},
        {{1, 1, 1}, {-1, 1, 1}, 0x604},     {{-1, 1, 1}, {-1, -1, 1}, 0x504}, {{-1, -1, -1}, {-1, -1, 1}, 0x304},
        {{1, -1, -1}, {1, -1, 1}, 0x304},   {{1, 1, -1}, {1, 1, 1}, 0x304},   {{-1, 1, -1}, {-1, 1, 1}, 0x304},
        {{1, 0.001f, 0.001f}, {-1, 0.001f, 0.001f}, 0x24},
        {{0.001f, 1, 0.001f}, {0.001f, -1, 0.001f}, 0x44},
        {{0.001f, 0.001f, 1}, {0.001f, 0.001f, -1}, 0x84},
    };
    for (const auto& e : edges) light_piece(&out, lines, {e.a, e.b}, line_force_blue, e.mode, plane);
    return out;
}

std::vector<Vertex> generate_vector_force_line_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices();
    light_piece(&out, lines, {{-1, 0, 0}, {1, 0, 0}}, line_force_blue, 0x4, plane);
    light_piece(&out, lines, {{-0.4f, 0.3f, 0}, {-1, 0, 0}, {-0.4f, -0.3f, 0}}, line_force_blue, 0x4, plane);
    return out;
}

void add_line(size_t* start, base::Vec3 p0, base::Vec3 p1, std::vector<Vertex>* shape, std::vector<Vertex>* lines) {
    const std::vector<Vertex> plane = generate_plane_vertices();
    base::Vec3 a, b;
    for (size_t k = 0; k < 3; k++) {
        a[k] = 0.75f * p0[k] + 0.25f * p1[k];
        b[k] = 0.25f * p0[k] + 0.75f * p1[k];
    }
    const std::pair<base::Vec3, base::Vec3> pieces[3] = {{p0, a}, {a, b}, {b, p1}};
    for (size_t k = 0; k < 3; k++) {
        *start = lines->size();
        add(lines, pieces[k].first);
        add(lines, pieces[k].second);
        append_data_line(shape, lines, *start, identity(), k == 1 ? 0x197D7D7Du : 0xFFC271E2u, 0, plane);
    }
}

std::vector<Vertex> generate_bounds_line_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const base::Vec3 edges[12][2] = {
        {{-1, -1, -1}, {1, -1, -1}}, {{1, -1, -1}, {1, 1, -1}}, {{1, 1, -1}, {-1, 1, -1}}, {{-1, 1, -1}, {-1, -1, -1}},
        {{-1, -1, 1}, {1, -1, 1}},   {{1, -1, 1}, {1, 1, 1}},   {{1, 1, 1}, {-1, 1, 1}},   {{-1, 1, 1}, {-1, -1, 1}},
        {{-1, -1, -1}, {-1, -1, 1}}, {{1, -1, -1}, {1, -1, 1}}, {{1, 1, -1}, {1, 1, 1}},   {{-1, 1, -1}, {-1, 1, 1}},
    };
    size_t start = 0;
    for (const auto& e : edges) add_line(&start, e[0], e[1], &out, lines);
    return out;
}

std::vector<Vertex> generate_shape_vertices(std::vector<Vertex>* lines) {
    std::vector<Vertex> out;
    const std::vector<Vertex> plane = generate_plane_vertices(), cube = generate_cube_vertices().triangles;
    append_data(&out, cube, identity(), 0x22);
    append_data(&out, cube, identity(), 0x1002);
    const uint32_t color = 0xFFFEC073;
    // One run of line vertices from points(i), i = 0..n-1, as stripes.
    auto run = [&](int n, int32_t mode, auto point) {
        const size_t first = lines->size();
        for (int i = 0; i < n; i++) add(lines, point(i));
        append_data_line(&out, lines, first, identity(), color, mode, plane);
    };
    auto circle = [&](int32_t mode, auto place) {
        run(41, mode, [&](int i) {
            const float a = (float(i) * 6.2831855f) / 40.0f;
            return place(std::cos(a), std::sin(a));
        });
    };
    circle(0x2, [](float c, float s) { return base::Vec3{c, s, 0}; });
    circle(0x2, [](float c, float s) { return base::Vec3{0, s, c}; });
    circle(0x2, [](float c, float s) { return base::Vec3{s, 0, c}; });
    for (float z : {-1.0f, 1.0f}) {
        const base::Vec3 square[5] = {{-1, -1, z}, {1, -1, z}, {1, 1, z}, {-1, 1, z}, {-1, -1, z}};
        run(5, 0x4, [&](int i) { return square[i]; });
    }
    for (const std::pair<float, float>& corner : {std::pair{-1.0f, -1.0f}, {-1.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, -1.0f}})
        run(2, 0x4, [&corner](int i) { return base::Vec3{corner.first, corner.second, i == 0 ? -1.0f : 1.0f}; });
    for (int32_t mode : {0x40, 0x800})
        for (float z : {1.0f, -1.0f}) circle(mode, [z](float c, float s) { return base::Vec3{c, s, z}; });
    circle(0x80, [](float c, float s) { return base::Vec3{c, s, 0}; });
    for (int k = 1; k <= 4; k++) circle(0x80 | (k << 8), [](float c, float s) { return base::Vec3{c, 0, s}; });
    run(333, 0x2000, [](int i) { return base::Vec3{float(i) / 332.0f, 0, 0}; });
    return out;
}

void build_vertex_shapes(Context* ctx, std::vector<Vertex>* lines) {
    ctx->vertices = {};
    ctx->vertex_shapes = {};
    lines->clear();
    place_vertex_data(ctx, generate_plane_vertices(), Vertex_Shape::Plane);
    place_vertex_data(ctx, generate_arrow_vertices(), Vertex_Shape::Arrow);
    place_vertex_data(ctx, generate_move_manip_vertices(lines), Vertex_Shape::Move_Manip);
    place_vertex_data(ctx, generate_rotate_manip_vertices(lines), Vertex_Shape::Rotate_Manip);
    place_vertex_data(ctx, generate_scale_manip_vertices(lines), Vertex_Shape::Scale_Manip);
    place_vertex_data(ctx, generate_point_light_manip_vertices(lines), Vertex_Shape::Point_Light_Manip);
    place_vertex_data(ctx, generate_dir_light_manip_vertices(lines), Vertex_Shape::Dir_Light_Manip);
    place_vertex_data(ctx, generate_ambient_light_manip_vertices(lines), Vertex_Shape::Ambient_Light_Manip);
    place_vertex_data(ctx, generate_spot_light_manip_vertices(lines), Vertex_Shape::Spot_Light_Manip);
    place_vertex_data(ctx, generate_point_force_manip_vertices(lines), Vertex_Shape::Point_Force_Manip);
    place_vertex_data(ctx, generate_line_force_manip_vertices(lines), Vertex_Shape::Line_Force_Manip);
    place_vertex_data(ctx, generate_torus_force_manip_vertices(lines), Vertex_Shape::Torus_Force_Manip);
    place_vertex_data(ctx, generate_vector_force_manip_vertices(lines), Vertex_Shape::Vector_Force_Manip);
    place_vertex_data(ctx, generate_vector_force_line_vertices(lines), Vertex_Shape::Vector_Force_Line);
    place_vertex_data(ctx, generate_bounds_line_vertices(lines), Vertex_Shape::Lines);
    place_vertex_data(ctx, generate_shape_vertices(lines), Vertex_Shape::Shapes);
}

void upload_storage_buffer(uint32_t* buffer, int64_t* size, const void* data, int64_t bytes) {
    if (!*buffer) gl::glGenBuffers(1, buffer);
    gl::glBindBuffer(GL_SHADER_STORAGE_BUFFER, *buffer);
    if (data == nullptr && bytes == *size) return;
    gl::glBufferData(GL_SHADER_STORAGE_BUFFER, GLsizeiptr(bytes), data, GL_STATIC_DRAW);
    *size = bytes;
}

void generate_vertex_shapes(Context* ctx) {
    std::vector<Vertex> lines;
    build_vertex_shapes(ctx, &lines);
    upload_storage_buffer(&ctx->ssbo_line_vertices, &ctx->ssbo_line_vertices_size, lines.empty() ? nullptr : lines.data(),
                          int64_t(lines.size() * sizeof(Vertex)));
}

}  // namespace overlay
