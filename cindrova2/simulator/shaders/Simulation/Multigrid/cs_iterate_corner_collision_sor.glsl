#version 440 core
// One red-black successive over-relaxation sweep of the pressure equation in
// a single ping-pong pass: the red voxels (x + y + z even) are relaxed from
// the previous solution; each black voxel is then relaxed from its red
// neighbours' new values, which the invocation recomputes for neighbours
// outside its own 2x2x2 block. The result equals a red sweep followed by a
// black sweep, so weights up to 2 converge.
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D x_texture;
layout(binding = 1) uniform sampler3D b_texture;
layout(binding = 2) uniform usampler3D collision_texture;
layout(r16f, binding = 0) writeonly uniform image3D x_out;

uniform ivec3 size;
uniform float omega;

float red_value(ivec3 cell) { return poisson_relaxed(x_texture, b_texture, collision_texture, cell, size, omega); }

float black_value(ivec3 cell) {
    if (collision_is_solid(texelFetch(collision_texture, cell, 0).r)) return 0.0;
    float off = 0.0;
    float diag = 0.0;
    for (int axis = 0; axis < 3; axis++) {
        for (int side = 0; side < 2; side++) {
            int face = collision_face(collision_texture, cell, size, axis, side);
            if (face == FACE_CLOSED) continue;
            diag += 1.0;
            if (face == FACE_FLUID) {
                ivec3 n = cell;
                n[axis] += side == 0 ? -1 : 1;
                off += red_value(n);
            }
        }
    }
    if (diag <= 0.0) return 0.0;
    float current = texelFetch(x_texture, cell, 0).r;
    float target = (off - texelFetch(b_texture, cell, 0).r) / diag;
    return current + omega * (target - current);
}

void main() {
    for (int i = 0; i < 8; i++) {
        ivec3 cell = block_cell(i);
        if (any(greaterThanEqual(cell, size))) continue;
        bool red = ((cell.x + cell.y + cell.z) & 1) == 0;
        imageStore(x_out, cell, vec4(red ? red_value(cell) : black_value(cell)));
    }
}
