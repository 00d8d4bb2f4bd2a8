#version 440 core
// Restriction: the right-hand side of a coarse voxel is `scale` times the sum
// of the residuals of its eight fine voxels (two of its own parity on each
// axis; the pressure stencil couples voxels two apart); the coarse solution
// starts at 0.
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D residual_texture;
layout(r16f, binding = 0) writeonly uniform image3D coarse_b;
layout(r16f, binding = 1) writeonly uniform image3D coarse_x;

uniform float scale;   // the weight of the sum for a correction spread evenly over the children
uniform uint u_bbox_collision_mask;   // the closed walls (collider_mask's plus_walls_closed)

// The correction returns by linear interpolation (Prolongate_Single), for
// which the coarse equation takes the geometric weight: the mean residual
// times the squared spacing ratio 4, half the sum, 1.5 times `scale`.
const float LINEAR_CORRECTION = 1.5;

ivec3 fine_child_cell(ivec3 coarse, int i) {
    return ivec3(fine_child(coarse.x, i & 1), fine_child(coarse.y, (i >> 1) & 1), fine_child(coarse.z, i >> 2));
}

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 coarse_size = imageSize(coarse_b);
    if (any(greaterThanEqual(cell, coarse_size))) return;
    ivec3 fine_size = textureSize(residual_texture, 0);
    float sum = 0.0;
    for (int i = 0; i < 8; i++) {
        ivec3 f = fine_child_cell(cell, i);
        if (all(lessThan(f, fine_size))) sum += texelFetch(residual_texture, f, 0).r;
    }
    ivec3 counts = transfer_child_counts(cell, coarse_size, fine_size, u_bbox_collision_mask);
    for (int i = 0; i < transfer_extra_loop(counts); i++) {
        ivec3 k = transfer_child(i);
        if (transfer_extra_child(k, counts)) sum += texelFetch(residual_texture, transfer_fine_cell(cell, k), 0).r;
    }
    imageStore(coarse_b, cell, vec4(sum * scale * LINEAR_CORRECTION));
    imageStore(coarse_x, cell, vec4(0.0));
}
