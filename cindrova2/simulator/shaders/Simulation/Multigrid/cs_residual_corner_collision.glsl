#version 440 core
// The residual b - A x of the pressure equation, one 2x2x2 block per
// invocation, written beside the solution (its chain's next slot).
//
// RESIDUAL_RESTRICT 1: the residual restricted in the same pass. Each
// invocation is one coarse voxel and sums the residuals of its eight fine
// voxels (those of Restrict_2x2x2, in its order, each rounded to a half
// float as the residual's texture would hold it), so the coarse level's
// right-hand side is, bit for bit, that of the two passes. A work group of
// coarse voxels covers the same 16 fine voxels a side as one of blocks, so
// the work-group variants apply unchanged.
#define PRESSURE_WORKGROUP_RANGES
#include "shaders/Common/collider_mask.glinc"

#ifndef RESIDUAL_RESTRICT
#define RESIDUAL_RESTRICT 0
#endif

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D x_texture;
layout(binding = 1) uniform sampler3D b_texture;
layout(binding = 2) uniform usampler3D collision_texture;

uniform ivec3 size;

#if RESIDUAL_RESTRICT
layout(r16f, binding = 0) writeonly uniform image3D coarse_b;
layout(r16f, binding = 1) writeonly uniform image3D coarse_x;

uniform float scale;   // Restrict_2x2x2's weight of the sum
uniform uint u_bbox_collision_mask;   // the closed walls (collider_mask's plus_walls_closed)

// Restrict_2x2x2's factor for the correction's linear return.
const float LINEAR_CORRECTION = 1.5;

void main() {
    ivec3 cell = ivec3(pressure_invocation());
    ivec3 coarse_size = imageSize(coarse_b);
    if (any(greaterThanEqual(cell, coarse_size))) return;
    bool clear = pressure_workgroup_clear();
    float sum = 0.0;
    for (int i = 0; i < 8; i++) {
        ivec3 f = ivec3(fine_child(cell.x, i & 1), fine_child(cell.y, (i >> 1) & 1), fine_child(cell.z, i >> 2));
        if (all(lessThan(f, size)))
            sum += nearest_half(poisson_residual(x_texture, b_texture, collision_texture, f, size, clear));
    }
    ivec3 counts = transfer_child_counts(cell, coarse_size, size, u_bbox_collision_mask);
    for (int i = 0; i < transfer_extra_loop(counts); i++) {
        ivec3 k = transfer_child(i);
        if (transfer_extra_child(k, counts))
            sum += nearest_half(
                poisson_residual(x_texture, b_texture, collision_texture, transfer_fine_cell(cell, k), size, clear));
    }
    imageStore(coarse_b, cell, vec4(sum * scale * LINEAR_CORRECTION));
    imageStore(coarse_x, cell, vec4(0.0));
}
#else
layout(r16f, binding = 0) writeonly uniform image3D residual_out;

void main() { poisson_residual_block(x_texture, b_texture, collision_texture, size, pressure_workgroup_clear(), residual_out); }
#endif
