#version 440 core
// Adds the live groups of the block just compacted to the cycle's total, and
// sizes two dispatches of 256-thread work groups from the counts (split over
// y where x would pass the axis limit): words 4 to 6 the per-group passes
// over the packed head (a thread a live group of the cycle), words 8 to 10
// the gathering of the block's live records (a thread a word of each).

#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Counter { uint counter[12]; };

uniform uint group_size;

void main() {
    counter[1] += counter[0];
    uvec3 head = particle_dispatch_size(counter[1]);
    uvec3 gather = particle_dispatch_size(counter[0] * max(group_size, 1u) * PARTICLE_RECORD_QUADS);
    for (uint k = 0u; k < 3u; k++) {
        counter[4u + k] = head[k];
        counter[8u + k] = gather[k];
    }
}
