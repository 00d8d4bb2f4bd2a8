#pragma once
// The camera of the simulation context: its vectors, projection and matrices
// from a Camera node.
#include <cstdint>

#include "cindrova2/simulator/context.h"

namespace nodes {
struct Node_Camera;
}

namespace cindrova2 {

// The render camera of the simulation context from a Camera node: cam_fov,
// cam_f, cam_r, cam_u (unit vectors), cam_pos, use_orthographic,
// orthographic_width, model_mat and pvm_mat, and the ray-march block's camera.
// Positions and widths are in grid units relative to the grid's centre
// ((value + zero_position_in_units) / voxel_size - num_voxels / 2); the
// ray-march block's right and up vectors are scaled by the frustum's half
// extent (the field of view and the cam_aspect / viewport_aspect fit), so a
// pixel's ray is cam_f + cam_r * x + cam_u * y over x, y in -1 .. 1.
// model_mat takes world units to grid units, pvm_mat world units to clip
// space. The render size is the camera's full view in pixels, which need not
// be whole; the frustum of pvm_mat spans the Render_Opaque texture's whole
// pixels of it, shifted by (pixel offset - 0.5) pixels: the offset (0.5, 0.5)
// with a texture of the render size is the camera's own frustum.
void set_render_camera(cindrova_simulator::Context* ctx, nodes::Node_Camera* cam, float render_width,
                       float render_height, float pixel_offset_x, float pixel_offset_y);

}  // namespace cindrova2
