#version 440 core
// Prolongation, in place: each fine voxel adds the coarse correction
// interpolated linearly between the coarse voxels of its own parity (the
// pressure stencil couples voxels two apart on every level; coarse j holds
// fine 2j and 2j + 2 for even j, 2j - 1 and 2j + 1 for odd j). Beyond the
// grid the correction is mirrored as the pressure is there: across a closed
// wall it continues the coarse voxel's own (no flow through the wall), across
// the open box it is the negative of the coarse voxel mirrored on the face
// (pressure 0 on the face), as the levels' stencils take it.
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D coarse_x;
layout(binding = 1) uniform sampler3D fine_x;
layout(r16f, binding = 0) writeonly uniform image3D fine_out;

// PROLONGATE_IMAGE_READS 1: the variant that reads the coarse and the fine
// solution through images bound read-only on units 4 and 5 (cheaper on the
// rasteriser than texel fetches, the values the same).
#ifndef PROLONGATE_IMAGE_READS
#define PROLONGATE_IMAGE_READS 0
#endif
#if PROLONGATE_IMAGE_READS
layout(r16f, binding = 4) readonly uniform image3D coarse_image;
layout(r16f, binding = 5) readonly uniform image3D fine_image;
#define COARSE_AT(cell) imageLoad(coarse_image, cell).r
#define FINE_AT(cell) imageLoad(fine_image, cell).r
#else
#define COARSE_AT(cell) texelFetch(coarse_x, cell, 0).r
#define FINE_AT(cell) texelFetch(fine_x, cell, 0).r
#endif

uniform ivec3 size;   // the coarse extents (half the fine ones)
uniform uint u_bbox_collision_mask;


// Whether the wall on `side` (0 minus, 1 plus) of `axis` is closed: bits 0
// and 1 the floor and ceiling (z), 2 and 3 minus and plus x, 4 and 5 y.
bool wall_closed(int axis, int side) {
    int bit = (axis == 2 ? 0 : 2 + 2 * axis) + side;
    return (u_bbox_collision_mask & (1u << uint(bit))) != 0u;
}

// The coarse coordinate that stands for coordinate n of `axis` (the
// neighbour of `own`), and whether it is mirrored across the open box
// (its correction negated); inside the grid n itself.
int mirrored(int n, int own, int extent, int axis, out bool negated) {
    int side = n < 0 ? 0 : (n >= extent ? 1 : -1);
    negated = side >= 0 && !wall_closed(axis, max(side, 0));
    if (side < 0) return n;
    if (!negated) return own;
    return side == 0 ? -1 - n : 2 * extent - 1 - n;
}

// Adds to fine voxel f the correction of child k (0 or 1 per axis) of the
// coarse voxel whose corrections at -2, 0 and +2 are c: the nearer coarse
// voxel weighs 3/4, the one beyond on the child's side 1/4.
void add_correction(ivec3 f, ivec3 k, float c[27]) {
    ivec3 side = k * 2;   // index 0 (the -2 neighbour) or 2 (the +2 one)
    float correction = 0.0;
    for (int j = 0; j < 8; j++) {
        ivec3 pick = ivec3(j & 1, (j >> 1) & 1, j >> 2);
        ivec3 index = ivec3(1) + pick * (side - ivec3(1));
        vec3 w = vec3(0.75) - 0.5 * vec3(pick);
        correction += w.x * w.y * w.z * c[index.x + 3 * index.y + 9 * index.z];
    }
    imageStore(fine_out, f, vec4(unpackHalf2x16(packHalf2x16(vec2(FINE_AT(f) + correction, 0.0))).x));
}

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, size))) return;
    ivec3 coarse_size = textureSize(coarse_x, 0);
    // The coarse corrections at -2, 0 and +2 on each axis, the places beyond
    // the grid walked back axis by axis (the rasteriser runs both sides of a
    // branch, so there is one path): the sign turns once per mirrored axis.
    ivec3 at[3];
    vec3 sign[3];
    for (int o = 0; o < 3; o++)
        for (int a = 0; a < 3; a++) {
            bool negated;
            at[o][a] = mirrored(cell[a] + 2 * o - 2, cell[a], coarse_size[a], a, negated);
            sign[o][a] = negated ? -1.0 : 1.0;
        }
    float c[27];
    for (int k = 0; k < 27; k++) {
        ivec3 o = ivec3(k % 3, (k / 3) % 3, k / 9);
        ivec3 n = ivec3(at[o.x].x, at[o.y].y, at[o.z].z);
        float s = sign[o.x].x * sign[o.y].y * sign[o.z].z;
        c[k] = s * COARSE_AT(clamp(n, ivec3(0), coarse_size - 1));
    }
    ivec3 fine_size = textureSize(fine_x, 0);
    for (int i = 0; i < 8; i++) {
        ivec3 k = ivec3(i & 1, (i >> 1) & 1, i >> 2);
        ivec3 f = ivec3(fine_child(cell.x, k.x), fine_child(cell.y, k.y), fine_child(cell.z, k.z));
        if (any(greaterThanEqual(f, fine_size))) continue;
        add_correction(f, k, c);
    }
    // A third child along a closed wall takes the correction of the second.
    ivec3 counts = transfer_child_counts(cell, coarse_size, fine_size, u_bbox_collision_mask);
    for (int i = 0; i < transfer_extra_loop(counts); i++) {
        ivec3 k = transfer_child(i);
        if (transfer_extra_child(k, counts)) add_correction(transfer_fine_cell(cell, k), min(k, ivec3(1)), c);
    }
}
