#version 440 core
// Stream compaction of the group leaders of one block into the list of live
// leaders, in block order. The first work group walks the block in chunks of
// 1,024 groups (4 per thread): it counts the live ones of a chunk with a
// shared-memory prefix sum, reserves their room with one atomic addition to
// counter word 0 and writes their slot numbers there. Keeping the walk in
// one work group keeps the pool order without any work group waiting for
// another; the others have nothing to do.
#include "shaders/Common/math.glinc"
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 1) writeonly buffer Compact { uint compact_list[]; };
layout(std430, binding = 2) buffer Counter { uint counter[3]; };

uniform int start;
uniform int list_capacity;
uniform int group_size;

shared uint s_scan[256];
shared uint s_base;

void main() {
    if (LINEAR_WORKGROUP_INDEX() != 0u) return;
    uint t = gl_LocalInvocationID.x;
    uint g = uint(max(group_size, 1));
    uint capacity = uint(max(list_capacity, 0));
    uint groups = (capacity + g - 1u) / g;

    for (uint chunk = 0u; chunk * 1024u < groups; chunk++) {
        uint first = chunk * 1024u + t * 4u;
        bool alive[4];
        uint count = 0u;
        for (int j = 0; j < 4; j++) {
            uint offset = (first + uint(j)) * g;
            alive[j] = offset < capacity && particles[uint(start) + offset].lifetime > 0.0;
            if (alive[j]) count++;
        }

        s_scan[t] = count;
        barrier();
        for (uint o = 1u; o < 256u; o <<= 1) {
            uint v = t >= o ? s_scan[t - o] : 0u;
            barrier();
            s_scan[t] += v;
            barrier();
        }
        if (t == 255u) s_base = atomicAdd(counter[0], s_scan[255]);
        barrier();

        uint position = s_base + s_scan[t] - count;
        for (int j = 0; j < 4; j++) {
            if (!alive[j]) continue;
            if (position < capacity) compact_list[position] = uint(start) + (first + uint(j)) * g;
            position++;
        }
        barrier();
    }
}
