#version 440 core
// Subtracts the pressure gradient (central differences) from the free
// velocity components of every fluid voxel, in place, one 2x2x2 block per
// invocation; a held component takes the velocity of what closes it. The
// face rules are those of the divergence and of the pressure equation
// (collider_mask), so a converged pressure leaves no divergence.
#define PRESSURE_GROUP_OFFSET
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D velocity_texture;
layout(binding = 1) uniform sampler3D pressure_texture;
layout(binding = 2) uniform usampler3D collision_texture;
layout(rgba16f, binding = 0) writeonly uniform image3D velocity_out;

uniform ivec3 size;

// The open fluid's and the clear groups' variants read the velocity and the
// pressure through images bound read-only on units 4 and 5 (cheaper on the
// rasteriser than texel fetches, the values the same).
#if PRESSURE_INTERIOR || PRESSURE_CLEAR
layout(rgba16f, binding = 4) readonly uniform image3D velocity_image;
layout(r16f, binding = 5) readonly uniform image3D pressure_image;
#define VELOCITY_AT(cell) imageLoad(velocity_image, cell)
#define PRESSURE_AT(cell) imageLoad(pressure_image, cell).r
#endif

void main() {
    for (int i = 0; i < 8; i++) {
        ivec3 cell = block_cell(i);
        if (any(greaterThanEqual(cell, size))) continue;
#if PRESSURE_INTERIOR
        // Open fluid inside the grid all round: every component is free.
        vec4 v = VELOCITY_AT(cell);
        for (int axis = 0; axis < 3; axis++)
            v[axis] -= 0.5 * (PRESSURE_AT(stencil_cell(cell, axis, 1)) - PRESSURE_AT(stencil_cell(cell, axis, -1)));
        imageStore(velocity_out, cell, nearest_half(v));
#elif PRESSURE_CLEAR
        // No wall and no collider within reach: every component is free,
        // and beyond the open box the pressure is the negative of the voxel's.
        // (A neighbour's place clamped to the grid is the voxel itself.)
        vec4 v = VELOCITY_AT(cell);
        for (int axis = 0; axis < 3; axis++) {
            float q[2];
            for (int side = 0; side < 2; side++) {
                ivec3 n = stencil_cell(cell, axis, side == 0 ? -1 : 1);
                float p = PRESSURE_AT(clamp(n, ivec3(0), size - 1));
                q[side] = grid_inside(n, size) ? p : -p;
            }
            v[axis] -= 0.5 * (q[1] - q[0]);
        }
        imageStore(velocity_out, cell, nearest_half(v));
#else
        uint c[PRESSURE_STENCIL];
        gather_collision(collision_texture, cell, size, c);
        if (collision_is_solid(c[0])) continue;
        vec4 v = texelFetch(velocity_texture, cell, 0);
        float p = texelFetch(pressure_texture, cell, 0).r;
        bool open = stencil_all_open(c);
        for (int axis = 0; axis < 3; axis++) {
            if (!open && !stencil_free(c, axis, 0)) {
                v[axis] = stencil_velocity(velocity_texture, c, cell, axis, 0);
                continue;
            }
            float q[2];
            for (int side = 0; side < 2; side++) {
                int d = side == 0 ? -1 : 1;
                q[side] = c[stencil_index(axis, d)] == COLLISION_OUTSIDE
                              ? -p : texelFetch(pressure_texture, stencil_cell(cell, axis, d), 0).r;
            }
            v[axis] -= 0.5 * (q[1] - q[0]);
        }
        imageStore(velocity_out, cell, nearest_half(v));
#endif
    }
}
