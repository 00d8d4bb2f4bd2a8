#version 440 core
// Scatter of the counting sort, a work group a block of the pool: each keyed
// slot goes to its block's start for its digit (cs_particles_radix_sum_indices)
// plus its rank among the block's slots of that digit, so that within a
// bucket the slots stay in pool order. It visits the blocks and slots the
// histogram pass visited.
layout(std430, binding = 0) readonly buffer Keys { int depth_keys[]; };
#define SORT_SCATTER 1
#include "shaders/Common/math.glinc"
#define LIVE_SPAN_PASS 1
#define PARTICLES_SORT_PASS 1
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 512, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 1) writeonly buffer Indices { uint indices[]; };
// The 256 totals, then the block rows: each block's first place for each digit.
layout(std430, binding = 2) readonly buffer Block_Starts { uint block_starts[]; };

uniform uint u_particle_count;

void main() {
    uint block = sort_block();
    if (block == SORT_NO_BLOCK) return;
    uint t = gl_LocalInvocationID.x;
    uint slot = block * SORT_BLOCK + t;
    int key = sort_key(slot, u_particle_count);
    sort_mark(key);
    if (key < 0) return;
    uint d = uint(min(key, 255));
    indices[SORT_DIGITS + block_starts[SORT_DIGITS + block * SORT_DIGITS + d] + sort_rank(d)] = slot;
}
