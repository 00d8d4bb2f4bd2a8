#version 440 core
// The divergence of the velocity by central differences, one 2x2x2 block per
// invocation. Across a closed face the neighbour mirrors the normal velocity
// (no flow through the face); a collider voxel lends its own velocity; beyond
// the open domain box the velocity continues unchanged. Before a solve the
// injected expansion (Extra_Divergence) is the divergence the flow keeps, and
// the pressure may be reset to 0.
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D velocity_texture;
layout(binding = 1) uniform sampler3D extra_divergence_texture;
layout(binding = 2) uniform usampler3D collision_texture;
layout(r16f, binding = 0) writeonly uniform image3D divergence_out;
layout(r16f, binding = 1) writeonly uniform image3D pressure_out;

uniform ivec3 size;
uniform bool is_pre_divergence;
uniform bool initialize_pressure;

float neighbour_velocity(ivec3 cell, vec3 u, int axis, int side) {
    ivec3 n = cell;
    n[axis] += side == 0 ? -1 : 1;
    bool outside = n[axis] < 0 || n[axis] >= size[axis];
    uint own = texelFetch(collision_texture, cell, 0).r;
    if ((own & collision_face_bits(axis, side)) == 0u) return -u[axis];
    if (outside) return u[axis];
    return texelFetch(velocity_texture, n, 0)[axis];
}

void main() {
    for (int i = 0; i < 8; i++) {
        ivec3 cell = block_cell(i);
        if (any(greaterThanEqual(cell, size))) continue;
        float divergence = 0.0;
        if (!collision_is_solid(texelFetch(collision_texture, cell, 0).r)) {
            vec3 u = texelFetch(velocity_texture, cell, 0).xyz;
            for (int axis = 0; axis < 3; axis++)
                divergence += 0.5 * (neighbour_velocity(cell, u, axis, 1) - neighbour_velocity(cell, u, axis, 0));
            if (is_pre_divergence) divergence -= texelFetch(extra_divergence_texture, cell, 0).r;
        }
        imageStore(divergence_out, cell, vec4(divergence));
        if (initialize_pressure) imageStore(pressure_out, cell, vec4(0.0));
    }
}
