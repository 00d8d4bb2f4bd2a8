// The overlays' constant vertex lists: counts, corners and windings.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "cindrova2/overlay/vertex_shapes.h"

namespace {

using overlay::Point;

std::array<double, 3> sub(const Point& a, const Point& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
std::array<double, 3> cross(const std::array<double, 3>& u, const std::array<double, 3>& v) {
    return {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
}
// (b - a) x (c - a) of the triangle starting at point i.
std::array<double, 3> normal(std::span<const Point> p, size_t i) { return cross(sub(p[i + 1], p[i]), sub(p[i + 2], p[i])); }

TEST(Vertex_Shapes, EveryPointIsACubeCornerWithUnitW) {
    for (auto list : {overlay::cube_triangle_vertices(), overlay::cube_edge_vertices(), overlay::plane_vertices(),
                      overlay::plane_flipped_vertices()})
        for (const Point& p : list) {
            for (int a = 0; a < 3; a++) EXPECT_TRUE(p[a] == 1 || p[a] == -1);
            EXPECT_EQ(p[3], 1);
        }
    EXPECT_EQ(overlay::cube_triangle_vertices().size(), 36u);
    EXPECT_EQ(overlay::cube_edge_vertices().size(), 24u);
    EXPECT_EQ(overlay::plane_vertices().size(), 6u);
    EXPECT_EQ(overlay::plane_flipped_vertices().size(), 6u);
}

TEST(Vertex_Shapes, CubeTrianglesFaceOutwardsTwoPerFaceInOrder) {
    auto tris = overlay::cube_triangle_vertices();
    // The outward axis and sign of faces z = -1, y = 1, x = 1, y = -1, x = -1, z = 1.
    const int axis[6] = {2, 1, 0, 1, 0, 2};
    const double side[6] = {-1, 1, 1, -1, -1, 1};
    for (size_t t = 0; t < 12; t++) {
        const size_t face = t / 2;
        const auto n = normal(tris, 3 * t);
        for (int a = 0; a < 3; a++) {
            if (a == axis[face])
                EXPECT_GT(n[a] * side[face], 0) << "triangle " << t + 1;
            else
                EXPECT_EQ(n[a], 0) << "triangle " << t + 1;
            for (size_t k = 0; k < 3; k++) EXPECT_EQ(tris[3 * t + k][axis[face]], side[face]) << "triangle " << t + 1;
        }
    }
}

TEST(Vertex_Shapes, EdgesAreTheTwelveCubeEdges) {
    auto edges = overlay::cube_edge_vertices();
    std::set<std::pair<Point, Point>> seen;
    for (size_t e = 0; e < 12; e++) {
        const Point& a = edges[2 * e];
        const Point& b = edges[2 * e + 1];
        int differing = 0;
        for (int k = 0; k < 3; k++) differing += a[k] != b[k];
        EXPECT_EQ(differing, 1) << "edge " << e + 1;
        seen.insert(std::minmax(a, b));
    }
    EXPECT_EQ(seen.size(), 12u);
}

TEST(Vertex_Shapes, PlaneFacesMinusZAndTheFlippedPlanePlusZ) {
    auto plane = overlay::plane_vertices();
    auto flipped = overlay::plane_flipped_vertices();
    auto tris = overlay::cube_triangle_vertices();
    for (size_t i = 0; i < 6; i++) EXPECT_EQ(plane[i], tris[i]);
    for (size_t t = 0; t < 2; t++) {
        EXPECT_LT(normal(plane, 3 * t)[2], 0);
        EXPECT_GT(normal(flipped, 3 * t)[2], 0);
    }
    const auto f = overlay::to_f32(flipped);
    ASSERT_EQ(f.size(), 6u);
    EXPECT_EQ(f[2], (overlay::Point_F32{-1.f, 1.f, -1.f, 1.f}));
}

// The built vertex shapes: the range table, the records the gizmo programs
// rely on, and the append rules.

using overlay::Vertex;
using overlay::Vertex_Shape;

uint32_t bits(float f) { return overlay::float_bits(f); }

struct Built {
    overlay::Context ctx;
    std::vector<Vertex> lines;
    Built() { overlay::build_vertex_shapes(&ctx, &lines); }
    std::span<const Vertex> range(Vertex_Shape id) const {
        const auto& r = ctx.vertex_shapes[size_t(id)];
        return std::span<const Vertex>(ctx.vertices).subspan(size_t(r.first), size_t(r.count));
    }
};

void expect_near(const Vertex& v, std::array<float, 3> p, float tolerance = 2e-5f) {
    for (int a = 0; a < 3; a++) EXPECT_NEAR(v[size_t(a)], p[size_t(a)], tolerance) << "lane " << a;
}

TEST(Vertex_Shapes, RangesFollowEachOtherInPlacementOrder) {
    const Built b;
    const struct {
        Vertex_Shape id;
        int64_t first, count;
    } placed[] = {
        {Vertex_Shape::Plane, 0, 6},           {Vertex_Shape::Arrow, 6, 456},
        {Vertex_Shape::Move_Manip, 462, 1368}, {Vertex_Shape::Rotate_Manip, 1830, 4488},
        {Vertex_Shape::Scale_Manip, 6318, 1098}, {Vertex_Shape::Point_Light_Manip, 7416, 2394},
        {Vertex_Shape::Dir_Light_Manip, 9810, 624}, {Vertex_Shape::Ambient_Light_Manip, 10434, 1818},
        {Vertex_Shape::Spot_Light_Manip, 12252, 624}, {Vertex_Shape::Point_Force_Manip, 12876, 1818},
        {Vertex_Shape::Line_Force_Manip, 14694, 2010}, {Vertex_Shape::Torus_Force_Manip, 16704, 5586},
        {Vertex_Shape::Vector_Force_Manip, 22290, 102}, {Vertex_Shape::Vector_Force_Line, 22392, 18},
        {Vertex_Shape::Lines, 22410, 216}, {Vertex_Shape::Shapes, 22626, 5016},
    };
    std::set<size_t> ids;
    for (const auto& c : placed) {
        const auto& r = b.ctx.vertex_shapes[size_t(c.id)];
        EXPECT_EQ(r.first, c.first) << int(c.id);
        EXPECT_EQ(r.count, c.count) << int(c.id);
        EXPECT_EQ(r.first % 6, 0) << int(c.id);
        ids.insert(size_t(c.id));
    }
    EXPECT_EQ(b.ctx.vertices.size(), 27642u);
    for (size_t id = 0; id < size_t(overlay::vertex_shape_count); id++) {
        if (ids.count(id)) continue;
        EXPECT_EQ(b.ctx.vertex_shapes[id].count, 0) << id;
    }
    // Move 0-11, rotate 12-711, scale 712-723, the lights, the forces, the
    // vector force, the box and the shapes up to 3835.
    EXPECT_EQ(b.lines.size(), 3836u);
    // The programs read a record's line index from the low 16 bits.
    EXPECT_LE(b.lines.size(), 65536u);
}

TEST(Vertex_Shapes, PrimitiveCountsAndFirstRecords) {
    const overlay::Corner_Meshes corner = overlay::generate_corner_vertices();
    const struct {
        const char* name;
        size_t size, expected;
    } counts[] = {
        {"plane", overlay::generate_plane_vertices().size(), 6},
        {"flipped plane", overlay::generate_plane_flipped_vertices().size(), 6},
        {"cube", overlay::generate_cube_vertices().triangles.size(), 36},
        {"cube edges", overlay::generate_cube_vertices().edges.size(), 24},
        {"corner frame", corner.frame.size(), 108},
        {"enlarged frame", corner.frame_enlarged.size(), 108},
        {"fill", corner.fill.size(), 6},
        {"enlarged fill", corner.fill_enlarged.size(), 6},
        {"arrow head", overlay::generate_arrow_head_vertices().size(), 90},
        {"light shaft", overlay::generate_arrow_light_shaft_vertices().size(), 138},
        {"shaded head", overlay::generate_arrow_vertices_normals_head().size(), 180},
        {"shaded shaft", overlay::generate_arrow_vertices_normals_shaft().size(), 276},
    };
    for (const auto& c : counts) EXPECT_EQ(c.size, c.expected) << c.name;

    const std::vector<Vertex> head = overlay::generate_arrow_head_vertices();
    expect_near(head[0], {0, 0, 0.24f});
    expect_near(head[1], {0.072f, 0, 0});
    expect_near(head[2], {0.06652f, 0.02755f, 0});
    expect_near(head[48], {0.072f, 0, 0});  // the first cap triangle
    expect_near(head[49], {0.05091f, 0.05091f, 0});
    expect_near(head[50], {0.06652f, 0.02755f, 0});

    const std::vector<Vertex> shaded = overlay::generate_arrow_vertices_normals_head();
    expect_near(shaded[0], {0, 0, 0.345f});
    expect_near(shaded[1], {0, 0, 0});
    EXPECT_EQ(shaded[1][3], 0.0f);
    expect_near(shaded[2], {0.072f, 0, 0.105f});
    expect_near(shaded[3], {0.95783f, 0, 0.28735f});
    const std::vector<Vertex> shaft = overlay::generate_arrow_vertices_normals_shaft();
    expect_near(shaft[1], {0.99978f, 0.012406f, -0.016701f});
    // The fills are one triangle in both windings.
    for (size_t k = 0; k < 3; k++) EXPECT_EQ(corner.fill[k], corner.fill[5 - k]);
    expect_near(corner.frame[0], {0.9618f, 0.98f, -0.0091f});
}

TEST(Vertex_Shapes, GizmoRecordsTheProgramsRelyOn) {
    const Built b;
    const auto move = b.range(Vertex_Shape::Move_Manip);
    expect_near(move[0], {0.00455f, 0.49f, 0.4809f});
    EXPECT_EQ(bits(move[0][3]), 0x200u);
    for (size_t k = move.size() - 6; k < move.size(); k++) {
        EXPECT_EQ(bits(move[k][2]), 10u);
        EXPECT_EQ(bits(move[k][3]), 0x300022u);
    }
    // Ring 0 of the rotate gizmo: line vertex 12 at (1, 0, 0), translucent
    // black, its stripes naming line vertices 12 to 110.
    expect_near(b.lines[12], {1, 0, 0});
    EXPECT_EQ(bits(b.lines[12][3]), 0x66000000u);
    const auto rotate = b.range(Vertex_Shape::Rotate_Manip);
    const size_t ring0 = 138 + 138 + 6 + 12 + 36;
    for (size_t s = 0; s < 99; s++)
        for (size_t k = 0; k < 6; k++) ASSERT_EQ(bits(rotate[ring0 + 6 * s + k][2]), 12 + s);
    // Scale lines come last among the three: vertices 712 to 723.
    const auto scale = b.range(Vertex_Shape::Scale_Manip);
    EXPECT_EQ(bits(scale[scale.size() - 1][2]), 722u);
    EXPECT_EQ(bits(scale[scale.size() - 1][3]), 0xC00022u);
    // Every record carrying a program's line bit is a stripe record and
    // names a segment within its own lines; no mesh record carries it.
    const struct {
        Vertex_Shape id;
        uint32_t line_bit;
        uint32_t lines_first, lines_end;
        size_t stripes;
    } shapes[] = {
        {Vertex_Shape::Move_Manip, 1u << 20, 0, 12, 36},
        {Vertex_Shape::Rotate_Manip, 1u << 18, 12, 712, 7 * 594},
        {Vertex_Shape::Scale_Manip, 1u << 22, 712, 724, 36},
    };
    for (const auto& s : shapes) {
        size_t stripes = 0;
        for (const Vertex& v : b.range(s.id))
            if (bits(v[3]) & s.line_bit) {
                ++stripes;
                EXPECT_GE(bits(v[2]), s.lines_first);
                EXPECT_LT(bits(v[2]) + 1, s.lines_end);
            }
        EXPECT_EQ(stripes, s.stripes) << int(s.id);
    }
    // The arrow: head records with mode word 2, shaft with 4; normals stay
    // unit length through the identity transform.
    const auto arrow = b.range(Vertex_Shape::Arrow);
    EXPECT_EQ(bits(arrow[0][3]), 2u);
    EXPECT_EQ(bits(arrow[180][3]), 4u);
    EXPECT_NEAR(std::hypot(arrow[3][0], arrow[3][1], arrow[3][2]), 1.0, 1e-5);
    EXPECT_EQ(bits(b.range(Vertex_Shape::Plane)[0][3]), 0x3F800000u);
}

TEST(Vertex_Shapes, AppendRules) {
    // A line of 100 vertices: 594 stripe records naming 0..98, six each,
    // and every line vertex recoloured.
    std::vector<Vertex> shape, lines;
    for (int i = 0; i < 100; i++) lines.push_back({float(i), 0, 0, 1});
    base::Mat4 shift = base::mat4_identity<float>();
    shift[13] = 2;
    overlay::append_data_line(&shape, &lines, 0, shift, 0xFF00FF00u, 0x100000, overlay::generate_plane_vertices());
    ASSERT_EQ(shape.size(), 594u);
    for (size_t k = 0; k < shape.size(); k++) ASSERT_EQ(bits(shape[k][2]), k / 6);
    for (const Vertex& v : lines) {
        EXPECT_EQ(v[1], 2.0f);
        EXPECT_EQ(bits(v[3]), 0xFF00FF00u);
    }
    // A direction (w 0) is appended undivided; a point under a perspective
    // row is divided by its w.
    base::Mat4 perspective = base::mat4_identity<float>();
    perspective[15] = 2;
    std::vector<Vertex> mesh;
    overlay::append_data(&mesh, std::vector<Vertex>{{2, 4, 6, 0}, {2, 4, 6, 1}}, perspective, 7);
    expect_near(mesh[0], {2, 4, 6});
    expect_near(mesh[1], {1, 2, 3});
    EXPECT_EQ(bits(mesh[1][3]), 7u);
    // An empty slice records {current length, 0}.
    overlay::Context ctx;
    ctx.vertices.resize(12);
    overlay::place_vertex_data(&ctx, {}, Vertex_Shape::Lines);
    EXPECT_EQ(ctx.vertex_shapes[size_t(Vertex_Shape::Lines)].first, 12);
    EXPECT_EQ(ctx.vertex_shapes[size_t(Vertex_Shape::Lines)].count, 0);
}

TEST(Vertex_Shapes, BoxEdgesHaveOpaqueQuartersAndAFaintMiddle) {
    std::vector<Vertex> shape, lines(5, Vertex{});
    size_t start = 0;
    overlay::add_line(&start, {-1, -1, -1}, {1, -1, -1}, &shape, &lines);
    ASSERT_EQ(lines.size(), 11u);
    const float xs[6] = {-1, -0.5f, -0.5f, 0.5f, 0.5f, 1};
    const uint32_t colors[6] = {0xFFC271E2, 0xFFC271E2, 0x197D7D7D, 0x197D7D7D, 0xFFC271E2, 0xFFC271E2};
    for (size_t k = 0; k < 6; k++) {
        expect_near(lines[5 + k], {xs[k], -1, -1}, 0);
        EXPECT_EQ(bits(lines[5 + k][3]), colors[k]) << k;
    }
    ASSERT_EQ(shape.size(), 18u);
    for (size_t k = 0; k < 18; k++) EXPECT_EQ(bits(shape[k][2]), 5 + 2 * (k / 6)) << k;

    // The whole box: each of the twelve edges once, corners exactly +-1.
    std::vector<Vertex> box_lines;
    EXPECT_EQ(overlay::generate_bounds_line_vertices(&box_lines).size(), 216u);
    ASSERT_EQ(box_lines.size(), 72u);
    std::set<std::pair<std::array<float, 3>, std::array<float, 3>>> edges;
    for (size_t e = 0; e < 12; e++) {
        std::array<float, 3> a{}, z{};
        for (size_t k = 0; k < 3; k++) {
            a[k] = box_lines[6 * e][k];
            z[k] = box_lines[6 * e + 5][k];
            EXPECT_EQ(std::abs(a[k]), 1.0f);
            EXPECT_TRUE(std::abs(box_lines[6 * e + 1][k]) == 1.0f || std::abs(box_lines[6 * e + 1][k]) == 0.5f);
        }
        edges.insert(std::min(a, z) == a ? std::pair{a, z} : std::pair{z, a});
    }
    EXPECT_EQ(edges.size(), 12u);
}

TEST(Vertex_Shapes, ShapeOutlinesAreTaggedByGroup) {
    std::vector<Vertex> lines;
    const std::vector<Vertex> shapes = overlay::generate_shape_vertices(&lines);
    ASSERT_EQ(shapes.size(), 5016u);
    ASSERT_EQ(lines.size(), 843u);
    EXPECT_EQ(bits(shapes[0][3]), 0x22u);
    EXPECT_EQ(bits(shapes[36][3]), 0x1002u);
    // The records of each mode word, in the order the groups are appended.
    std::vector<std::pair<uint32_t, size_t>> groups;
    for (size_t k = 0; k < shapes.size(); k++) {
        const uint32_t mode = bits(shapes[k][3]);
        if (groups.empty() || groups.back().first != mode) {
            EXPECT_EQ(k % 6, 0u) << std::hex << mode;
            groups.push_back({mode, 0});
        }
        groups.back().second++;
    }
    const std::vector<std::pair<uint32_t, size_t>> expected = {
        {0x22, 36},     {0x1002, 36},  {0x2, 720},    {0x4, 72},     {0x40, 480},   {0x800, 480}, {0x80, 240},
        {0x180, 240},   {0x280, 240},  {0x380, 240},  {0x480, 240},  {0x2000, 1992},
    };
    EXPECT_EQ(groups, expected);
    // The spiral runs from (0, 0, 0) to (1, 0, 0); circles end where they
    // start, as computed in single precision.
    expect_near(lines[843 - 333], {0, 0, 0}, 0);
    expect_near(lines[842], {1, 0, 0}, 0);
    const float a40 = (40.0f * 6.2831855f) / 40.0f;
    expect_near(lines[40], {std::cos(a40), std::sin(a40), 0}, 0);
}

// The mode words of a range as runs of (word, records).
std::vector<std::pair<uint32_t, size_t>> mode_runs(std::span<const Vertex> records) {
    std::vector<std::pair<uint32_t, size_t>> runs;
    for (const Vertex& v : records) {
        if (runs.empty() || runs.back().first != bits(v[3])) runs.push_back({bits(v[3]), 0});
        runs.back().second++;
    }
    return runs;
}

TEST(Vertex_Shapes, LightGizmosCarryTheirModeWordsInOrder) {
    const Built b;
    using Runs = std::vector<std::pair<uint32_t, size_t>>;
    const struct {
        Vertex_Shape id;
        Runs runs;
    } cases[] = {
        {Vertex_Shape::Point_Light_Manip, {{0x4, 1782}, {0xC, 594}, {0x14, 6}, {0x24, 12}}},
        {Vertex_Shape::Dir_Light_Manip, {{0x4, 618}, {0xC, 6}}},
        {Vertex_Shape::Ambient_Light_Manip, {{0x4, 36}, {0x0, 1782}}},
        {Vertex_Shape::Spot_Light_Manip, {{0x4, 618}, {0xC, 6}}},
    };
    for (const auto& c : cases) EXPECT_EQ(mode_runs(b.range(c.id)), c.runs) << int(c.id);
    // The point light's first segment names line vertex 724; its rings are
    // 100 points whose ends meet, and no segment joins two pieces.
    const auto point = b.range(Vertex_Shape::Point_Light_Manip);
    EXPECT_EQ(bits(point[0][2]), 724u);
    EXPECT_EQ(bits(point[99 * 6][2]), 824u);
    expect_near(b.lines[724 + 99], {b.lines[724][0], b.lines[724][1], b.lines[724][2]}, 1e-6f);
    EXPECT_EQ(bits(b.lines[724][3]), overlay::line_light_yellow);
    // The directional light's rays: 0 degrees first, then 90.
    const size_t rays = 724 + 406 + 100;
    expect_near(b.lines[rays + 1], {0.8f, 0, -3}, 1e-6f);
    expect_near(b.lines[rays + 3], {0, 0.8f, -3}, 1e-6f);
    // The ambient cube is a mesh: its records keep their positions.
    expect_near(b.range(Vertex_Shape::Ambient_Light_Manip)[0], {-1, 1, -1}, 0);
}

TEST(Vertex_Shapes, ForceGizmosCarryTheirModeWordsInOrder) {
    const Built b;
    using Runs = std::vector<std::pair<uint32_t, size_t>>;
    Runs torus = {{0x8, 36}, {0x20, 90}, {0x60, 90}, {0xA0, 90}, {0xE0, 90}};
    for (uint32_t p = 0; p < 4; p++)
        for (uint32_t q = 0; q < 4; q++) torus.push_back({0x200 + p * 0x40 + q * 0x1000, 90});
    torus.push_back({0x800, 90});
    torus.push_back({0x4, 594});
    for (uint32_t p = 0; p < 4; p++) torus.push_back({0x14 + p * 0x40, 594});
    for (uint32_t p = 0; p < 4; p++) torus.push_back({0x104 + p * 0x40, 24});
    torus.push_back({0x404, 594});
    const struct {
        Vertex_Shape id;
        Runs runs;
        uint32_t first_line;
    } cases[] = {
        {Vertex_Shape::Point_Force_Manip, {{0x8, 36}, {0x4, 1782}}, 1650},
        {Vertex_Shape::Line_Force_Manip,
         {{0x8, 36}, {0x80, 90}, {0x200, 90}, {0x14, 594}, {0x24, 594}, {0x44, 6}, {0x404, 6}, {0x104, 594}},
         1950},
        {Vertex_Shape::Torus_Force_Manip, torus, 2254},
        {Vertex_Shape::Vector_Force_Manip,
         {{0x10, 12}, {0x604, 6}, {0x504, 6}, {0x604, 6}, {0x504, 6}, {0x604, 6}, {0x504, 6}, {0x604, 6},
          {0x504, 6}, {0x304, 24}, {0x24, 6}, {0x44, 6}, {0x84, 6}},
         2886},
        {Vertex_Shape::Vector_Force_Line, {{0x4, 18}}, 2916},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(mode_runs(b.range(c.id)), c.runs) << int(c.id);
        // The first stripe record after the meshes names the shape's first
        // line vertex.
        for (const Vertex& v : b.range(c.id))
            if (bits(v[3]) & 0x4) {
                EXPECT_EQ(bits(v[2]), c.first_line) << int(c.id);
                break;
            }
    }
    // The twist arc leaves its gap around -X; the repel heads point along -Y.
    expect_near(b.lines[1950 + 200 + 4], {-0.6025f, -0.3563f, 0}, 2e-4f);
    expect_near(b.lines[1950 + 200 + 4 + 99], {-0.6025f, 0.3563f, 0}, 2e-4f);
    const auto torus_range = b.range(Vertex_Shape::Torus_Force_Manip);
    float low = 0, high = -2;
    for (size_t k = 36 + 4 * 90; k < 36 + 20 * 90; k++) {
        low = std::min(low, torus_range[k][1]);
        high = std::max(high, torus_range[k][1]);
    }
    EXPECT_NEAR(low, -1.24f, 1e-5f);
    EXPECT_NEAR(high, -1.0f, 1e-5f);
}

}  // namespace
