#version 440 core
// Copies the gathered live records of a block back behind the live records
// of the earlier blocks of the cycle (a thread a record) and marks the slots
// after them free, with no depth key (the passes over the live slots no
// longer visit them).
#include "shaders/Common/math.glinc"
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Pool { uvec4 pool_quads[]; };
layout(std430, binding = 1) readonly buffer Counter { uint counter[3]; };
layout(std430, binding = 2) writeonly buffer Keys { int depth_keys[]; };

uniform uint pool_size;
uniform uint start;
uniform int group_size;
uniform uint list_capacity;

// Words 6 and 7 of a record, the current lifetime and the lifetime, are
// the last two of its second quad.
const uint QUAD_LIFETIMES = 1u;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= list_capacity) return;
    uint g = uint(max(group_size, 1));
    uint m = counter[0] * g;   // slots alive in this block
    uint total = counter[1] * g;   // slots alive in the cycle so far
    uint s = total - m;
    uint free_bits = floatBitsToUint(-1.0);
    uint to = (s + i) * PARTICLE_RECORD_QUADS;
    if (i < m) {
        uint from = (pool_size + i) * PARTICLE_RECORD_QUADS;
        for (uint q = 0u; q < PARTICLE_RECORD_QUADS; q++) pool_quads[to + q] = pool_quads[from + q];
    } else {
        pool_quads[to + QUAD_LIFETIMES].zw = uvec2(free_bits);
        depth_keys[s + i] = -1;
    }
    // A slot the block's live records left (slot start + i never takes one
    // of them when it lies past the total).
    if (start + i >= total) {
        uint at = (start + i) * PARTICLE_RECORD_QUADS;
        pool_quads[at + QUAD_LIFETIMES].zw = uvec2(free_bits);
        depth_keys[start + i] = -1;
    }
}
