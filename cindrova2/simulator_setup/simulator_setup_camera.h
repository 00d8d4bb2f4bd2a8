#pragma once
// The camera of the simulation context: its vectors, projection and matrices
// from a Camera node.
#include <cstdint>

#include "cindrova2/simulator/context.h"

namespace nodes {
struct Node_Camera;
}

namespace cindrova2 {

// Sets cam_fov, cam_f, cam_r, cam_u, cam_pos, use_orthographic,
// orthographic_width (and the same fields of uniforms_raymarch), model_mat
// and pvm_mat from the camera. Positions and widths are in grid units
// ((value + zero_position_in_units) / voxel_size), so the ray-marcher works
// in the grid; model_mat takes grid units to metres, pvm_mat grid units to
// clip space. The pixel centre (0.5, 0.5) is the unshifted projection; other
// values shift it by sub-pixel amounts.
void set_simulation_camera(cindrova_simulator::Context* ctx, nodes::Node_Camera* cam, float render_width,
                           float render_height, float pixel_centre_x, float pixel_centre_y);

}  // namespace cindrova2
