#version 440 core
// Histogram of the 8-bit depth keys, a work group a block of the pool
// (GPU_particles.glinc): each block counts its slots of every digit in
// shared memory (sums, the same in any order), writes the counts into its
// row of the block histograms and adds them to the totals.
// Only the blocks of the packed head and of the span past it are visited:
// every other slot has no key.
layout(std430, binding = 0) readonly buffer Keys { int depth_keys[]; };
#include "shaders/Common/math.glinc"
#define LIVE_SPAN_PASS 1
#define PARTICLES_SORT_PASS 1
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 512, local_size_y = 1, local_size_z = 1) in;

// The 256 totals, then a row of 256 counts a block.
layout(std430, binding = 1) buffer Histogram { uint histogram[]; };

uniform uint u_particle_count;

shared uint s_counts[SORT_DIGITS];

void main() {
    uint block = sort_block();
    if (block == SORT_NO_BLOCK) return;
    uint t = gl_LocalInvocationID.x;
    if (t < SORT_DIGITS) s_counts[t] = 0u;
    barrier();
    int key = sort_key(block * SORT_BLOCK + t, u_particle_count);
    if (key >= 0) atomicAdd(s_counts[min(key, 255)], 1u);
    barrier();
    if (t >= SORT_DIGITS) return;
    uint n = s_counts[t];
    histogram[SORT_DIGITS + block * SORT_DIGITS + t] = n;
    if (n != 0u) atomicAdd(histogram[t], n);
}
