#version 440 core
// Prolongation, in place: each fine voxel adds the coarse correction
// interpolated linearly between the coarse voxels of its own parity (the
// pressure stencil couples voxels two apart on every level; coarse j holds
// fine 2j and 2j + 2 for even j, 2j - 1 and 2j + 1 for odd j). Beyond the
// grid the correction is mirrored as the pressure is there: across a closed
// wall it continues the coarse voxel's own (no flow through the wall), across
// the open box it is the negative of the coarse voxel mirrored on the face
// (pressure 0 on the face), as the levels' stencils take it.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D coarse_x;
layout(binding = 1) uniform sampler3D fine_x;
layout(r16f, binding = 0) writeonly uniform image3D fine_out;

uniform ivec3 size;   // the coarse extents (half the fine ones)
uniform uint u_bbox_collision_mask;

int fine_child(int coarse, int k) { return 2 * coarse - (coarse & 1) + 2 * k; }

// Whether the wall on `side` (0 minus, 1 plus) of `axis` is closed: bits 0
// and 1 the floor and ceiling (z), 2 and 3 minus and plus x, 4 and 5 y.
bool wall_closed(int axis, int side) {
    int bit = (axis == 2 ? 0 : 2 + 2 * axis) + side;
    return (u_bbox_collision_mask & (1u << uint(bit))) != 0u;
}

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, size))) return;
    ivec3 coarse_size = textureSize(coarse_x, 0);
    // The coarse corrections at -2, 0 and +2 on each axis.
    float c[27];
    if (all(greaterThanEqual(cell, ivec3(2))) && all(lessThan(cell + 2, coarse_size))) {
        // All inside the grid: nothing is mirrored.
        for (int k = 0; k < 27; k++)
            c[k] = texelFetch(coarse_x, cell + ivec3(k % 3, (k / 3) % 3, k / 9) * 2 - 2, 0).r;
    } else {
        for (int k = 0; k < 27; k++) {
            ivec3 o = ivec3(k % 3, (k / 3) % 3, k / 9) * 2 - 2;
            ivec3 n = cell + o;
            float sign = 1.0;
            for (int a = 0; a < 3; a++) {
                int side = n[a] < 0 ? 0 : (n[a] >= coarse_size[a] ? 1 : -1);
                if (side < 0) continue;
                if (wall_closed(a, side)) {
                    n[a] = cell[a];
                } else {
                    n[a] = side == 0 ? -1 - n[a] : 2 * coarse_size[a] - 1 - n[a];
                    sign = -sign;
                }
            }
            c[k] = sign * texelFetch(coarse_x, clamp(n, ivec3(0), coarse_size - 1), 0).r;
        }
    }
    ivec3 fine_size = textureSize(fine_x, 0);
    for (int i = 0; i < 8; i++) {
        ivec3 k = ivec3(i & 1, (i >> 1) & 1, i >> 2);
        ivec3 f = ivec3(fine_child(cell.x, k.x), fine_child(cell.y, k.y), fine_child(cell.z, k.z));
        if (any(greaterThanEqual(f, fine_size))) continue;
        // The nearer coarse voxel weighs 3/4, the one beyond on the child's side 1/4.
        ivec3 side = k * 2;   // index 0 (the -2 neighbour) or 2 (the +2 one)
        float correction = 0.0;
        for (int j = 0; j < 8; j++) {
            ivec3 pick = ivec3(j & 1, (j >> 1) & 1, j >> 2);
            ivec3 index = ivec3(1) + pick * (side - ivec3(1));
            vec3 w = vec3(0.75) - 0.5 * vec3(pick);
            correction += w.x * w.y * w.z * c[index.x + 3 * index.y + 9 * index.z];
        }
        imageStore(fine_out, f, vec4(unpackHalf2x16(packHalf2x16(vec2(texelFetch(fine_x, f, 0).r + correction, 0.0))).x));
    }
}
