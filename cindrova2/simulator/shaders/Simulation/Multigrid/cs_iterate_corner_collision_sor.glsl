#version 440 core
// One red-black successive over-relaxation sweep of the pressure equation in
// a single ping-pong pass. Each work group relaxes a 16^3 tile: it loads the
// solution of the tile and four voxels around it into shared memory, relaxes
// the red voxels of the tile and of two voxels around it there, then the
// black voxels of the tile from those new red values. The result equals a
// red sweep followed by a black sweep, so weights up to 2 converge.
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D x_texture;
layout(binding = 1) uniform sampler3D b_texture;
layout(binding = 2) uniform usampler3D collision_texture;
layout(r16f, binding = 0) writeonly uniform image3D x_out;

uniform ivec3 size;
uniform float omega;

#define TILE 16
#define HALO 4
#define REGION (TILE + 2 * HALO)
// The solution over the region as half floats, two voxels (x even, x odd)
// a word; the two always differ in colour, so a sweep of one colour writes
// one half of a word and never races the other.
shared uint region_x[REGION / 2 * REGION * REGION];
// One bit a voxel of the region, linear in x, y, z: inside the grid and
// open fluid all round (collision 255).
shared uint region_open[REGION * REGION * REGION / 32];

ivec3 region_origin() { return ivec3(gl_WorkGroupID) * TILE - HALO; }

int region_word(ivec3 r) { return (r.x >> 1) + REGION / 2 * (r.y + REGION * r.z); }

float region_value(ivec3 cell) {
    ivec3 r = cell - region_origin();
    vec2 pair = unpackHalf2x16(region_x[region_word(r)]);
    return (r.x & 1) == 0 ? pair.x : pair.y;
}

void region_store(ivec3 cell, float value) {
    ivec3 r = cell - region_origin();
    int word = region_word(r);
    vec2 pair = unpackHalf2x16(region_x[word]);
    if ((r.x & 1) == 0) pair.x = value;
    else pair.y = value;
    region_x[word] = packHalf2x16(pair);
}

bool region_is_open(ivec3 cell) {
    ivec3 r = cell - region_origin();
    int bit = r.x + REGION * (r.y + REGION * r.z);
    return (region_open[bit >> 5] >> (bit & 31) & 1u) != 0u;
}

// The relaxed value of a voxel from the region's current values.
float relaxed(ivec3 cell) {
    // Open fluid all round: the plain stencil, from shared memory alone.
    bool plain = region_is_open(cell);
    for (int axis = 0; axis < 3 && plain; axis++)
        for (int d = -2; d <= 2; d++)
            if (d != 0 && !region_is_open(stencil_cell(cell, axis, d))) plain = false;
    if (plain) {
        float off = 0.0;
        for (int axis = 0; axis < 3; axis++)
            off += region_value(stencil_cell(cell, axis, -2)) + region_value(stencil_cell(cell, axis, 2));
        float current = region_value(cell);
        float target = (texelFetch(b_texture, cell, 0).r - 0.25 * off) / -1.5;
        return current + omega * (target - current);
    }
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
            if (weight != 0.0) off += weight * region_value(stencil_cell(cell, axis, d));
        }
    float current = region_value(cell);
    float target = (texelFetch(b_texture, cell, 0).r - off) / w[0];
    return current + omega * (target - current);
}

// Of the two voxels of a word, the one of the wanted colour.
ivec3 pair_member(ivec3 even_cell, bool red) {
    return pressure_red(even_cell) == red ? even_cell : even_cell + ivec3(1, 0, 0);
}

void main() {
    const int words = REGION / 2 * REGION * REGION;
    const int invocations = TILE / 2 * TILE / 2 * TILE / 2;
    ivec3 origin = region_origin();
    int me = int(gl_LocalInvocationIndex);
    for (int k = me; k < words; k += invocations) {
        ivec3 cell = origin + ivec3((k % (REGION / 2)) * 2, (k / (REGION / 2)) % REGION, k / (REGION / 2 * REGION));
        ivec3 next = cell + ivec3(1, 0, 0);
        float a = grid_inside(cell, size) ? texelFetch(x_texture, cell, 0).r : 0.0;
        float b = grid_inside(next, size) ? texelFetch(x_texture, next, 0).r : 0.0;
        region_x[k] = packHalf2x16(vec2(a, b));
    }
    for (int k = me; k < REGION * REGION * REGION / 32; k += invocations) {
        uint bits = 0u;
        for (int i = 0; i < 32; i++) {
            int linear = k * 32 + i;
            ivec3 cell = origin + ivec3(linear % REGION, (linear / REGION) % REGION, linear / (REGION * REGION));
            if (grid_inside(cell, size) && texelFetch(collision_texture, cell, 0).r == COLLISION_OPEN) bits |= 1u << i;
        }
        region_open[k] = bits;
    }
    barrier();

    // Red: the tile and two voxels around it (what the black voxels read).
    const int red_span = TILE + 4;
    const int red_words = red_span / 2 * red_span * red_span;
    for (int k = me; k < red_words; k += invocations) {
        ivec3 even = origin + 2 + ivec3((k % (red_span / 2)) * 2, (k / (red_span / 2)) % red_span,
                                        k / (red_span / 2 * red_span));
        ivec3 cell = pair_member(even, true);
        if (grid_inside(cell, size)) region_store(cell, relaxed(cell));
    }
    barrier();

    // Black, then both colours of the tile out.
    const int tile_words = TILE / 2 * TILE * TILE;
    for (int k = me; k < tile_words; k += invocations) {
        ivec3 even = origin + HALO + ivec3((k % (TILE / 2)) * 2, (k / (TILE / 2)) % TILE, k / (TILE / 2 * TILE));
        ivec3 red = pair_member(even, true), black = pair_member(even, false);
        if (grid_inside(red, size)) imageStore(x_out, red, vec4(region_value(red)));
        if (grid_inside(black, size)) imageStore(x_out, black, vec4(relaxed(black)));
    }
}
