#pragma once
// The one overlay and manipulator state of the viewport: the GL objects of the
// overlay pass, the manipulator records rebuilt every frame, the viewport
// camera they are seen through and the hit-test flags. The drawing reads it,
// the manipulator update writes it.
#include <array>
#include <cstdint>
#include <vector>

#include "base/math.h"

namespace shader {
struct Render_Program;
}

namespace overlay {

enum class Manip_Mode : int64_t { Move = 0, Rotate = 1, Scale = 2, Hidden = 3 };

enum class Manip_Kind : int64_t {
    Transform = 0,
    Point_Light = 1,
    Directional_Light = 2,
    Ambient_Light = 3,
    Spot_Light = 4,
    Point_Force = 5,
    Line_Force = 6,
    Toroidal_Force = 7,
    Vector_Field_Force = 8,
    Noise_Force_Grid = 9,
    Point_Force_Grid = 10,
    Line_Force_Grid = 11,
    Toroidal_Force_Grid = 12,
    Vorticles_Grid = 13,
    Simulation_Grid = 14,
    Camera = 15,
    Domain_Bounds = 16,
    Shape = 17,
};

// One gizmo of the frame. Records are zero-filled when the arrays grow, so a
// field no builder writes reads as 0; a record that survives a rebuild keeps
// its drag fields (active, press_mouse, drag_delta, start_position,
// drag_rotation), which is how a drag lasts over several frames.
struct Manip {
    base::DVec3 position{};
    double gizmo_scale = 0;
    std::array<bool, 3> hover_axis{};
    std::array<int64_t, 3> handle_pos{};
    bool hover_center = false;
    bool value_drag = false;
    bool hovered = false;
    bool shift_only = false;
    bool active = false;
    base::DVec2 press_mouse{};
    base::DVec2 drag_delta{};
    base::DVec3 start_position{};
    base::DVec3 move_offset{};
    base::DQuat rotation{};       // x, y, z, w
    base::DQuat drag_rotation{};  // x, y, z, w
    base::DVec2 press_view_point{};
    base::DVec2 drag_tangent{};
    base::DVec3 values{};
    base::DVec3 press_values{};
    std::array<bool, 3> ring_facing{};
    base::DVec3 extent{};
    base::DVec3 extent2{};
    Manip_Kind kind = Manip_Kind::Transform;
    int64_t active_part = 0;
    base::DVec3 point_a{};
    base::DVec3 point_b{};
    base::DVec3 point_b_start{};
    base::DMat4 basis{};  // column-major; the first three columns are the local axes
    double length = 0;
    bool flag = false;
    double angle = 0;
    int64_t subtype = 0;
    int64_t arrow_type = 0;
    int64_t axis = 0;
    int64_t arrow_color = 0;
    int64_t grid_max_index = 0;
    uint32_t grid_render_handle = 0;
};

// Grows by zero-filled records and shrinks by lowering the length only, so the
// records below the new length keep what they held.
void resize_manips(std::vector<Manip>* manips, size_t count);

struct Vertex_Shape_Range {
    int64_t first = 0;
    int64_t count = 0;
};

inline constexpr int vertex_shape_count = 40;

struct Context {
    uint32_t vao = 0;
    uint32_t ssbo_vertices = 0;
    int64_t ssbo_vertices_size = 0;
    uint32_t ssbo_line_vertices = 0;
    int64_t ssbo_line_vertices_size = 0;

    shader::Render_Program* program_move = nullptr;
    shader::Render_Program* program_rotate = nullptr;
    shader::Render_Program* program_scale = nullptr;
    shader::Render_Program* program_manipdot = nullptr;
    shader::Render_Program* program_point_light = nullptr;
    shader::Render_Program* program_dir_light = nullptr;
    shader::Render_Program* program_ambient_light = nullptr;
    shader::Render_Program* program_spot_light = nullptr;
    shader::Render_Program* program_point_force = nullptr;
    shader::Render_Program* program_line_force = nullptr;
    shader::Render_Program* program_torus_force = nullptr;
    shader::Render_Program* program_vector_force = nullptr;
    shader::Render_Program* program_vector_force_arrow = nullptr;
    shader::Render_Program* program_vector_force_2d = nullptr;
    shader::Render_Program* program_vector_force_3d = nullptr;
    shader::Render_Program* program_bbox = nullptr;
    shader::Render_Program* program_shape = nullptr;

    std::vector<Manip> manips;           // transform gizmos of the frame
    std::vector<Manip> specific_manips;  // light, force, camera, grid, shape and domain gizmos
    Manip_Mode manip_mode = Manip_Mode::Move;

    base::DMat4 view_projection{};  // world to clip, column-major
    base::DVec3 camera_position{};
    base::DVec3 camera_forward{};
    base::DVec3 camera_right{};
    base::DVec3 camera_up{};
    double fov = 0;  // horizontal, degrees
    bool camera_moved = false;
    bool orthographic = false;
    double orthographic_width = 0;
    double aspect_ratio = 0;
    base::DVec2 view_extent{};
    base::Vec3 ground_position{};
    double manipulator_scale = 0;
    double voxel_size = 0;
    uint32_t ssbo_vector_grid = 0;
    bool manip_hover_latch = false;
    bool manip_hovered = false;
    std::array<int32_t, 2> render_target_size{};

    std::vector<base::Vec4> vertices;
    std::array<Vertex_Shape_Range, vertex_shape_count> vertex_shapes{};
};

// The application's one overlay context; it lives for the whole run.
Context& context();

// Rewrites gizmo_scale of every record so that a gizmo keeps its size on
// screen: in perspective it grows with the distance to the camera and the
// field of view and shrinks with the view's diagonal; in an orthographic view
// every gizmo gets the same size. The "Manipulator scale" setting and the UI
// scale multiply it. The drawing and the hit test both call it first, so they
// agree on the sizes.
void update_gizmo_scales(Context* ctx, int32_t view_width, int32_t view_height, double ui_scale);

}  // namespace overlay
