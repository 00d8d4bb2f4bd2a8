#pragma once
// The manipulators under the mouse: the mouse ray through the viewport camera,
// the ray tests against the gizmo shapes (arrows, plane triangles, rings,
// screen-space axis lines), the hit test that marks the handle under the
// mouse in the records of the overlay context, and the drags that move,
// rotate and scale transform gizmos and edit the value handles of forces and
// visualisation grids. Everything is in double precision; nothing allocates
// but the one scratch list of hover distances.
#include <array>
#include <cstdint>

#include "base/math.h"
#include "cindrova2/overlay/overlay.h"

namespace kui {
struct Context;
}

namespace overlay {

struct Ray {
    base::DVec3 origin{};
    base::DVec3 direction{};
};

// The viewport in window pixels, top-left origin.
struct View_Rect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};

// A mouse position in window pixels (y downwards) as a view position: pixels
// from the viewport's bottom-left corner.
base::DVec2 view_position(std::array<double, 2> mouse, const View_Rect& rect);
// 0 <= m.x < width and 0 <= m.y < height.
bool view_inside(const base::DVec2& m, const View_Rect& rect);
// The view position as normalised device coordinates times view_extent.
base::DVec2 scaled_position(const base::DVec2& m, const View_Rect& rect, const Context& ctx);

// The ray of a scaled position: from the camera through it in perspective
// (unit direction), along camera_forward from an offset origin when
// orthographic.
Ray mouse_ray(const base::DVec2& p, const Context& ctx);
// The view position in pixels of a world point (no clipping).
base::DVec2 project_to_view(const base::DVec3& point, const Context& ctx, double width, double height);
// The normalised device position of a world point times view_extent.
base::DVec2 project_scaled(const base::DVec3& point, const Context& ctx);

// Distance along the ray to a cone from a (radius ra) to b (radius rb) closed
// by flat discs; -1 on a miss (a cap behind the origin gives a negative value).
double ray_capped_cone(const base::DVec3& origin, const base::DVec3& direction, const base::DVec3& a,
                       const base::DVec3& b, double ra, double rb);
// Distance to a torus about the local z axis (major radius R, minor r), the
// ray given in the torus frame: the smallest positive root, 1e20 when every
// root lies behind the origin, -1 without a root.
double ray_torus(const base::DVec3& origin, const base::DVec3& direction, double R, double r);

// The three arrows of a move or scale gizmo (local: turned by its rotation).
// Per-axis distances (the largest double where missed) and hits; returns the
// smallest distance.
double hit_axis_arrows(const Context& ctx, const Manip& m, const base::DVec3& direction, const base::DVec2& p,
                       bool local, base::DVec3* distances, std::array<bool, 3>* hits);
// The three plane triangles of the move gizmo: winners are the planes at the
// smallest distance.
void hit_axis_planes(std::array<bool, 3>* winners, const Context& ctx, const Manip& m, const base::DVec3& direction,
                     const base::DVec2& p, bool local, double* smallest, bool* any_hit, base::DVec3* distances);
// Hovers the axis whose line lies within 30 pixels of the mouse on screen,
// the nearest one; writes hover_axis.
void hover_axis_lines(const Context& ctx, Manip* m, const base::DVec3& direction, const base::DVec2& p,
                      const base::DVec2& mouse_view, double width, double height, bool local);
// The ratio of the current to the press mouse offset from the projected
// centre, measured along the axis' direction on screen (>= 0).
double screen_axis_ratio(const Manip& m, const base::DMat4& view_projection, const base::DVec3& axis,
                         const base::DVec2& press, const base::DVec2& current, const base::DVec2& centre,
                         const base::DVec2& view_scale);

// One frame of the manipulators under the mouse: gizmo scales, hit testing of
// both arrays in the context's mode, the hover flags of the context, then
// (while the viewport widget is hot) the drags.
void get_manip_hoverinfo(Context* ctx, uint64_t widget_id, const View_Rect& rect, kui::Context* ui);

}  // namespace overlay
