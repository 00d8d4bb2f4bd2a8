#pragma once
// The constant vertex shapes of the viewport overlays. Every gizmo, handle,
// ring and outline is built once at start-up into one array of 16-byte
// records (the Vertices storage buffer) under a named range, and the line
// end points into a second array (Line_Vertices). A mesh record is
// (x, y, z, mode word); a line is drawn as screen-space stripes of six
// records each, whose z lane holds the index of the segment's first line
// vertex. Integers and colours travel as raw bit patterns in the float lanes.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "base/math.h"
#include "cindrova2/overlay/overlay.h"

namespace overlay {

using Point = std::array<double, 4>;
using Point_F32 = std::array<float, 4>;
using Vertex = base::Vec4;  // one 16-byte record of either buffer

// The ids of the named ranges; only the sixteen named ones are ever placed.
enum class Vertex_Shape : int32_t {
    Arrow = 5,
    Plane = 22,
    Lines = 26,
    Shapes = 27,
    Move_Manip = 28,
    Rotate_Manip = 29,
    Scale_Manip = 30,
    Point_Light_Manip = 31,
    Dir_Light_Manip = 32,
    Ambient_Light_Manip = 33,
    Spot_Light_Manip = 34,
    Point_Force_Manip = 35,
    Line_Force_Manip = 36,
    Torus_Force_Manip = 37,
    Vector_Force_Manip = 38,
    Vector_Force_Line = 39,
};

// Line colours as stored (RGBA8, red in the lowest byte).
inline constexpr uint32_t line_red = 0xFF462DFF;
inline constexpr uint32_t line_green = 0xFF02AA1C;
inline constexpr uint32_t line_blue = 0xFFFF8900;
inline constexpr uint32_t line_white = 0xFFFFFFFF;
inline constexpr uint32_t line_translucent_black = 0x66000000;
inline constexpr uint32_t line_light_yellow = 0xFF70D3FF;  // 255, 211, 112
inline constexpr uint32_t line_light_grey = 0xFF787878;    // 120, 120, 120
inline constexpr uint32_t line_force_blue = 0xFFFEC073;    // 115, 192, 254

float bits_as_float(uint32_t bits);
uint32_t float_bits(float value);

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

// Primitive meshes; records carry w = 1 unless said otherwise.
std::vector<Vertex> generate_plane_vertices();          // 6: the stripe template too
std::vector<Vertex> generate_plane_flipped_vertices();  // 6
struct Cube_Meshes {
    std::vector<Vertex> triangles;  // 36
    std::vector<Vertex> edges;      // 24
};
Cube_Meshes generate_cube_vertices();
// The plane handle in the quadrant x, y > 0 of the XY plane.
struct Corner_Meshes {
    std::vector<Vertex> frame;           // 108: three bars
    std::vector<Vertex> frame_enlarged;  // 108: the hovered look
    std::vector<Vertex> fill;            // 6: a triangle, both windings
    std::vector<Vertex> fill_enlarged;   // 6
};
Corner_Meshes generate_corner_vertices();
std::vector<Vertex> generate_arrow_head_vertices();         // 90: cone along +z, tip at 0.24
std::vector<Vertex> generate_arrow_light_shaft_vertices();  // 138: closed cylinder along -z
// The shaded arrow: position records each followed by its normal (w = 0).
std::vector<Vertex> generate_arrow_vertices_normals_head();   // 180
std::vector<Vertex> generate_arrow_vertices_normals_shaft();  // 276

// Appends a transformed copy of the mesh, each record carrying the mode
// word in w; a transformed w of 0 (a direction) is kept undivided.
void append_data(std::vector<Vertex>* shape, std::span<const Vertex> mesh, const base::Mat4& transform, int32_t mode);
// Finishes line vertices first..end of *lines (transformed, w = colour) and
// appends one stripe of six records per segment to the shape.
void append_data_line(std::vector<Vertex>* shape, std::vector<Vertex>* lines, size_t first,
                      const base::Mat4& transform, uint32_t color, int32_t mode, std::span<const Vertex> plane);
// Appends the records to ctx->vertices and records their range under the id.
void place_vertex_data(Context* ctx, std::span<const Vertex> records, Vertex_Shape id);

// The three transform gizmos; each adds its lines to *lines.
std::vector<Vertex> generate_move_manip_vertices(std::vector<Vertex>* lines);    // 1368
std::vector<Vertex> generate_rotate_manip_vertices(std::vector<Vertex>* lines);  // 4488
std::vector<Vertex> generate_scale_manip_vertices(std::vector<Vertex>* lines);   // 1098
// The light gizmos: rings, rays and the look-at line of each kind, all in
// yellow; the point light adds its grey ground helpers, the ambient light
// the cube of its shaded disc pass.
std::vector<Vertex> generate_point_light_manip_vertices(std::vector<Vertex>* lines);    // 2394
std::vector<Vertex> generate_dir_light_manip_vertices(std::vector<Vertex>* lines);      // 624
std::vector<Vertex> generate_ambient_light_manip_vertices(std::vector<Vertex>* lines);  // 1818
std::vector<Vertex> generate_spot_light_manip_vertices(std::vector<Vertex>* lines);     // 624

// The force gizmos: a proxy cube for the shaded volume, rings, arcs, push,
// twist and repel arrows, all in light blue.
std::vector<Vertex> generate_point_force_manip_vertices(std::vector<Vertex>* lines);  // 1818
std::vector<Vertex> generate_line_force_manip_vertices(std::vector<Vertex>* lines);   // 2010
std::vector<Vertex> generate_torus_force_manip_vertices(std::vector<Vertex>* lines);  // 5586
// The vector-field force's box, axis lines and slice plane (102), and the
// flat line arrow drawn once per visualised grid cell (18).
std::vector<Vertex> generate_vector_force_manip_vertices(std::vector<Vertex>* lines);
std::vector<Vertex> generate_vector_force_line_vertices(std::vector<Vertex>* lines);

// One box edge as three stripes: opaque quarters at both ends, a faint
// middle half; *start is left at the last piece's first line vertex.
void add_line(size_t* start, base::Vec3 p0, base::Vec3 p1, std::vector<Vertex>* shape, std::vector<Vertex>* lines);
// The domain box: the twelve edges of [-1, 1]^3 (216 records, 72 line vertices).
std::vector<Vertex> generate_bounds_line_vertices(std::vector<Vertex>* lines);
// Every outline a primitive shape may need, tagged by mode word, and the two
// silhouette cubes (5016 records, 843 line vertices).
std::vector<Vertex> generate_shape_vertices(std::vector<Vertex>* lines);
// The shaded arrow joined: head with mode word 2, shaft with 4.
std::vector<Vertex> generate_arrow_vertices();

// Builds every shape into ctx->vertices and ctx->vertex_shapes and the line
// vertices into *lines (no GL).
void build_vertex_shapes(Context* ctx, std::vector<Vertex>* lines);
// The start-up step: builds every shape and uploads Line_Vertices into
// ctx->ssbo_line_vertices (needs the GL context).
void generate_vertex_shapes(Context* ctx);
// Creates the buffer name when none and uploads bytes as a static storage
// buffer; skipped only when there is no data and the size is the one held.
void upload_storage_buffer(uint32_t* buffer, int64_t* size, const void* data, int64_t bytes);

}  // namespace overlay
