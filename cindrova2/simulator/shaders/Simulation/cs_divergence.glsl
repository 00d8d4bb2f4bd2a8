#version 440 core
// The divergence of the velocity by central differences, one 2x2x2 block per
// invocation, with the face rules of the pressure equation (collider_mask):
// a held component counts at the velocity of what closes it, beyond a
// closed box face the velocity is 0 and beyond the open box it continues
// the voxel's own. Before a solve the injected expansion (Extra_Divergence)
// is the divergence the flow keeps, and the pressure may be reset to 0.
// With u_first_red the pass also runs the red pass of the first
// over-relaxed sweep from that pressure 0 (cs_iterate_corner_collision_sor
// with every solution value 0), into the pressure's next slot.
#define PRESSURE_GROUP_OFFSET
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D velocity_texture;
layout(binding = 1) uniform sampler3D extra_divergence_texture;
layout(binding = 2) uniform usampler3D collision_texture;
// Read back by the red pass of u_first_red (bound for reading and writing then).
layout(r16f, binding = 0) uniform image3D divergence_out;
layout(r16f, binding = 1) writeonly uniform image3D pressure_out;
layout(r16f, binding = 2) writeonly uniform image3D pressure_red_out;

// The open fluid's and the clear groups' variants read the velocity and
// the injected expansion through images bound read-only on units 4 and 5
// (cheaper on the rasteriser than texel fetches, the values the same).
#if PRESSURE_INTERIOR || PRESSURE_CLEAR
layout(rgba16f, binding = 4) readonly uniform image3D velocity_image;
layout(r16f, binding = 5) readonly uniform image3D extra_divergence_image;
#define VELOCITY_AT(cell) imageLoad(velocity_image, cell)
#define EXTRA_DIVERGENCE_AT(cell) imageLoad(extra_divergence_image, cell).r
#else
#define VELOCITY_AT(cell) texelFetch(velocity_texture, cell, 0)
#define EXTRA_DIVERGENCE_AT(cell) texelFetch(extra_divergence_texture, cell, 0).r
#endif

uniform ivec3 size;
uniform bool is_pre_divergence;
uniform bool initialize_pressure;
uniform bool u_first_red;
uniform float u_first_red_omega;

// Central differences of the neighbours' velocities: the divergence of a
// voxel whose stencil lies in open fluid inside the grid.
float open_divergence(ivec3 cell) {
    float divergence = 0.0;
    for (int axis = 0; axis < 3; axis++)
        divergence += 0.5 * (VELOCITY_AT(stencil_cell(cell, axis, 1))[axis] -
                             VELOCITY_AT(stencil_cell(cell, axis, -1))[axis]);
    return divergence;
}

float divergence_at(ivec3 cell) {
#if PRESSURE_INTERIOR
    float divergence = open_divergence(cell);
#elif PRESSURE_CLEAR
    // No wall and no collider within reach: the rules below with the grid
    // box's collision values, where every component is free and beyond the
    // open box the velocity continues the voxel's own (the neighbour's place
    // clamped to the grid is the voxel). Two or more voxels from every face
    // the central differences, nearer a face the sum side by side; both from
    // the same six texels, the rasteriser running both sides of a branch.
    float open = 0.0, divergence = 0.0;
    for (int axis = 0; axis < 3; axis++) {
        float below = VELOCITY_AT(clamp(stencil_cell(cell, axis, -1), ivec3(0), size - 1))[axis];
        float above = VELOCITY_AT(clamp(stencil_cell(cell, axis, 1), ivec3(0), size - 1))[axis];
        open += 0.5 * (above - below);
        divergence += -0.5 * below;
        divergence += 0.5 * above;
    }
    if (all(greaterThanEqual(cell, ivec3(2))) && all(lessThan(cell + 2, size))) divergence = open;
#else
    uint c[PRESSURE_STENCIL];
    gather_collision(collision_texture, cell, size, c);
    if (collision_is_solid(c[0])) return 0.0;
    float divergence = 0.0;
    if (stencil_all_open(c)) {
        divergence = open_divergence(cell);
    } else {
        for (int axis = 0; axis < 3; axis++) {
            for (int side = 0; side < 2; side++) {
                int d = side == 0 ? -1 : 1;
                uint other = c[stencil_index(axis, d)];
                float u = 0.0;
                if (other != COLLISION_OUTSIDE) u = stencil_velocity(velocity_texture, c, cell, axis, d);
                else if (stencil_face(c[0], other, axis, side) == FACE_OUTFLOW)
                    u = stencil_velocity(velocity_texture, c, cell, axis, 0);
                divergence += side == 0 ? -0.5 * u : 0.5 * u;
            }
        }
    }
#endif
    if (is_pre_divergence) divergence -= EXTRA_DIVERGENCE_AT(cell);
    return divergence;
}

// The diagonal of the pressure equation at a voxel, as the smoothing takes it.
float pressure_diagonal(ivec3 cell) {
#if PRESSURE_INTERIOR || PRESSURE_CLEAR
    // (The open box's diagonal is -3/2 at every voxel of a level at least 4 a side.)
    return -1.5;
#else
    uint c[PRESSURE_STENCIL];
    float w[PRESSURE_STENCIL];
    gather_collision(collision_texture, cell, size, c);
    if (stencil_all_open(c)) return -1.5;
    pressure_stencil(c, w);
    return w[0];
#endif
}

// poisson_relaxed where the solution is 0 all round: the stencil's sum and
// the voxel's own value are +0, so the relaxation is +0 + omega * (b / diag),
// its operations kept in that order (a -0 product comes out +0).
float first_red_relaxed(ivec3 cell, float b) {
    float diag = pressure_diagonal(cell);
    if (diag == 0.0) return 0.0;
    precise float target = (b - 0.0) / diag;
    precise float relaxed = 0.0 + u_first_red_omega * (target - 0.0);
    return relaxed;
}

void main() {
    for (int i = 0; i < 8; i++) {
        ivec3 cell = block_cell(i);
        if (any(greaterThanEqual(cell, size))) continue;
        imageStore(divergence_out, cell, vec4(divergence_at(cell)));
        if (initialize_pressure) imageStore(pressure_out, cell, vec4(0.0));
        // The red pass reads the divergence as the texture holds it.
        if (u_first_red && pressure_red(cell))
            imageStore(pressure_red_out, cell,
                       vec4(nearest_half(first_red_relaxed(cell, imageLoad(divergence_out, cell).r))));
    }
}
