// The overlays' constant vertex lists: counts, corners and windings.
#include <gtest/gtest.h>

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

}  // namespace
