#include "cindrova2/overlay/vertex_shapes.h"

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

}  // namespace overlay
