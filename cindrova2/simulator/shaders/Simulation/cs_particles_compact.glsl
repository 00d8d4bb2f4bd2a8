#version 440 core
// Stream compaction of the group leaders of one block into the list of live
// leaders, in block order, in two passes over chunks of 1,024 groups, a work
// group a chunk (4 groups per thread), from chunk first_chunk on (the host
// leaves out the chunks that no live slot reaches). u_pass 0 counts the
// live leaders of each chunk into chunk_counts. u_pass 1 starts a chunk's
// leaders after those of the chunks before it, places each thread's with a
// shared-memory prefix sum, writes their slot numbers and adds the chunk's
// count to counter word 0 (the block's live groups). No work group waits
// for another, and the list keeps the pool order. With u_size_dispatches,
// the last chunk's work group, which counts the leaders of every chunk
// before its own, also does the counter pass's work
// (cs_particles_accumulate_counter.glsl) from that total: the cycle's
// count and the two dispatch sizes, words the other work groups leave alone.
#include "shaders/Common/math.glinc"
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 1) writeonly buffer Compact { uint compact_list[]; };
layout(std430, binding = 2) buffer Counter { uint counter[12]; };
layout(std430, binding = 3) buffer Chunks { uint chunk_counts[]; };

uniform int start;
uniform int list_capacity;
uniform int group_size;
uniform int u_pass;
uniform int first_chunk;
uniform bool u_size_dispatches;
uniform uint chunk_count;   // the work groups of the dispatch

shared uint s_scan[256];
shared uint s_base;

void main() {
    uint t = gl_LocalInvocationID.x;
    uint chunk = uint(first_chunk) + LINEAR_WORKGROUP_INDEX();
    uint g = uint(max(group_size, 1));
    uint capacity = uint(max(list_capacity, 0));
    if (t == 0u) s_base = 0u;

    uint first = chunk * 1024u + t * 4u;
    bool alive[4];
    uint count = 0u;
    for (int j = 0; j < 4; j++) {
        uint offset = (first + uint(j)) * g;
        alive[j] = offset < capacity && particles[uint(start) + offset].lifetime > 0.0;
        if (alive[j]) count++;
    }

    barrier();
    if (u_pass == 0) {
        if (count != 0u) atomicAdd(s_base, count);
        barrier();
        if (t == 0u) chunk_counts[chunk] = s_base;
        return;
    }

    s_scan[t] = count;
    barrier();
    for (uint o = 1u; o < 256u; o <<= 1) {
        uint v = t >= o ? s_scan[t - o] : 0u;
        barrier();
        s_scan[t] += v;
        barrier();
    }

    // The live leaders of the chunks before this one.
    uint before = 0u;
    for (uint k = uint(first_chunk) + t; k < chunk; k += 256u) before += chunk_counts[k];
    if (before != 0u) atomicAdd(s_base, before);
    if (t == 255u && s_scan[255] != 0u) atomicAdd(counter[0], s_scan[255]);
    barrier();

    if (u_size_dispatches && t == 0u && chunk == uint(first_chunk) + chunk_count - 1u) {
        uint block_groups = s_base + s_scan[255];
        counter[1] += block_groups;
        uvec3 head = particle_dispatch_size(counter[1]);
        uvec3 gather = particle_dispatch_size(block_groups * g * PARTICLE_RECORD_QUADS);
        for (uint k = 0u; k < 3u; k++) {
            counter[4u + k] = head[k];
            counter[8u + k] = gather[k];
        }
    }

    uint position = s_base + s_scan[t] - count;
    for (int j = 0; j < 4; j++) {
        if (!alive[j]) continue;
        if (position < capacity) compact_list[position] = uint(start) + (first + uint(j)) * g;
        position++;
    }
}
