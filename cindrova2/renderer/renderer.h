#pragma once
// The viewport overlay pass: four sub-pixel shifted views of the gizmos,
// each drawn into the overlay texture and averaged into the accumulation
// texture that the viewport-texture pass lays over the volume image.
#include <array>
#include <cstdint>

#include "base/math.h"
#include "cindrova2/overlay/overlay.h"

namespace kui {
struct Context;
}

namespace renderer {

// The part of the viewport render state the overlay draws into.
struct Overlay_Targets {
    uint32_t framebuffer = 0;
    uint32_t overlay_texture = 0;
    uint32_t depth_texture = 0;
};

// The viewport rectangle; the pass uses its width and height.
using View = std::array<int32_t, 4>;

// Start-up, with the GL context current: the vertex shapes, the seventeen
// overlay programs, the Vertices upload and the vertex array.
void overlay_init(overlay::Context* ctx, std::array<int32_t, 2> render_target_size);
// Shutdown, before the render targets go.
void overlay_fini(overlay::Context* ctx);

// Attaches the textures to the framebuffer and binds it; logs when the
// framebuffer is incomplete.
void framebuffer_bind_texture(uint32_t framebuffer, uint32_t color_texture, uint32_t depth_texture);

// view_projection shifted by the sub-pixel offset of view 0..3.
base::DMat4 jittered_view_projection(const base::DMat4& view_projection, uint32_t view_index, int32_t width,
                                     int32_t height);

// PV x model with the depth row replaced so that every point of the model
// lies at the depth of the point one gizmo_scale from position towards the
// camera: the matrix of gizmo pieces drawn in front of their own gizmo.
base::DMat4 foreground_matrix(const base::DMat4& pv, const base::DMat4& model, const base::DVec3& position,
                              const base::DVec3& camera_position, double gizmo_scale);

// One overlay view into the overlay texture; a nil context binds and
// unbinds the framebuffer only. ui may be nil (scale 1).
void render_overlay(const Overlay_Targets& targets, overlay::Context* ctx, const View* view, const kui::Context* ui,
                    uint32_t view_index);
// The move, rotate or scale gizmo of every record of ctx->manips.
void render_manips(overlay::Context* ctx, const View& view, uint32_t view_index);
// The light, force, grid, shape and domain gizmos of ctx->specific_manips.
void render_specific_manips(overlay::Context* ctx, const View& view, uint32_t view_index);

// The screen segment (normalised device x, y of both ends) of the world
// segment a-b clipped to the view's side planes (and, in a perspective view,
// the camera plane); zero when nothing of it is in view.
base::Vec4 screen_segment(const overlay::Context& ctx, const base::DMat4& pv, const std::array<base::DVec3, 4>& normals,
                          base::DVec3 a, base::DVec3 b, const std::array<double, 4>& offsets = {});
// The outward normals of the view's four side planes: through the eye in a
// perspective view; the sides of the view's box (-right, right, -up, up) in
// an orthographic one.
std::array<base::DVec3, 4> frustum_normals(const overlay::Context& ctx, int32_t width, int32_t height);
// Each side plane's distance from the camera position along its normal: 0 in
// a perspective view, half the view's width or height in an orthographic one
// (a point p is inside when dot(n, p - camera) <= offset).
std::array<double, 4> frustum_offsets(const overlay::Context& ctx);

}  // namespace renderer
