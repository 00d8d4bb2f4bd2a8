#version 440 core
// One red-black successive over-relaxation sweep of the pressure equation in
// a single ping-pong pass: the red voxels are relaxed from the previous
// solution; each black voxel is then relaxed from its red neighbours' new
// values, which the invocation recomputes. The result equals a red sweep
// followed by a black sweep, so weights up to 2 converge.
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
    uint c[PRESSURE_STENCIL];
    float w[PRESSURE_STENCIL];
    gather_collision(collision_texture, cell, size, c);
    pressure_stencil(c, w);
    if (w[0] == 0.0) return 0.0;
    float off = 0.0;
    for (int axis = 0; axis < 3; axis++)
        for (int d = -2; d <= 2; d++) {
            if (d == 0) continue;
            float weight = w[stencil_index(axis, d)];
            if (weight == 0.0) continue;
            ivec3 n = stencil_cell(cell, axis, d);
            off += weight * (pressure_red(n) ? red_value(n) : texelFetch(x_texture, n, 0).r);
        }
    float current = texelFetch(x_texture, cell, 0).r;
    float target = (texelFetch(b_texture, cell, 0).r - off) / w[0];
    return current + omega * (target - current);
}

void main() {
    for (int i = 0; i < 8; i++) {
        ivec3 cell = block_cell(i);
        if (any(greaterThanEqual(cell, size))) continue;
        imageStore(x_out, cell, vec4(pressure_red(cell) ? red_value(cell) : black_value(cell)));
    }
}
