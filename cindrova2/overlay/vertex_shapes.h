#pragma once
// The constant vertex lists of the viewport overlays: a cube spanning [-1, 1]
// on each axis as triangles and as edges, and the square z = -1 in both
// windings. Points are homogeneous (x, y, z, 1).
#include <array>
#include <span>
#include <vector>

namespace overlay {

using Point = std::array<double, 4>;
using Point_F32 = std::array<float, 4>;

// 36 points, 12 triangles, counter-clockwise seen from outside; two per face
// in the order z = -1, y = 1, x = 1, y = -1, x = -1, z = 1.
std::span<const Point> cube_triangle_vertices();
// 24 points, the 12 edges as pairs.
std::span<const Point> cube_edge_vertices();
// 6 points: the square z = -1 facing -z (cube triangles 1 and 2).
std::span<const Point> plane_vertices();
// 6 points: the same square facing +z.
std::span<const Point> plane_flipped_vertices();

// A list converted point by point to single precision.
std::vector<Point_F32> to_f32(std::span<const Point> points);

}  // namespace overlay
