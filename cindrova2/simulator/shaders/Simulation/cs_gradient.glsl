#version 440 core
// Subtracts the pressure gradient (central differences) from the velocity of
// every fluid voxel, in place, one 2x2x2 block per invocation. Beyond a
// closed face the pressure mirrors the voxel's own (no push through it);
// beyond the open domain box it is 0. Afterwards no fluid voxel moves into a
// closed face faster than the collider behind it.
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D velocity_texture;
layout(binding = 1) uniform sampler3D pressure_texture;
layout(binding = 2) uniform usampler3D collision_texture;
layout(rgba16f, binding = 0) writeonly uniform image3D velocity_out;

uniform ivec3 size;

void main() {
    for (int i = 0; i < 8; i++) {
        ivec3 cell = block_cell(i);
        if (any(greaterThanEqual(cell, size))) continue;
        if (collision_is_solid(texelFetch(collision_texture, cell, 0).r)) continue;
        vec4 v = texelFetch(velocity_texture, cell, 0);
        float p = texelFetch(pressure_texture, cell, 0).r;
        for (int axis = 0; axis < 3; axis++) {
            float q[2];
            int face[2];
            for (int side = 0; side < 2; side++) {
                face[side] = collision_face(collision_texture, cell, size, axis, side);
                ivec3 n = cell;
                n[axis] += side == 0 ? -1 : 1;
                q[side] = face[side] == FACE_FLUID ? texelFetch(pressure_texture, n, 0).r
                        : face[side] == FACE_CLOSED ? p : 0.0;
            }
            v[axis] -= 0.5 * (q[1] - q[0]);
            for (int side = 0; side < 2; side++) {
                if (face[side] != FACE_CLOSED) continue;
                ivec3 n = cell;
                n[axis] += side == 0 ? -1 : 1;
                bool inside = n[axis] >= 0 && n[axis] < size[axis];
                float wall = inside && collision_is_solid(texelFetch(collision_texture, n, 0).r)
                                 ? texelFetch(velocity_texture, n, 0)[axis] : 0.0;
                v[axis] = side == 0 ? max(v[axis], wall) : min(v[axis], wall);
            }
        }
        imageStore(velocity_out, cell, v);
    }
}
