#version 440 core
// Histogram of the 8-bit depth keys: each work group counts its slots in
// shared memory, then adds its 256 bucket counts to the global histogram.
// It visits the slots that can hold a keyed particle alone, the packed head
// and the span past it (dispatch_over_live_groups, a slot a group): every
// other slot has no key.
#include "shaders/Common/math.glinc"
#define LIVE_SPAN_PASS 1
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 512, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Keys { int depth_keys[]; };
layout(std430, binding = 1) buffer Histogram { uint histogram[256]; };

uniform uint u_particle_count;

shared uint s_histogram[512];

void main() {
    uint t = gl_LocalInvocationID.x;
    uint i = live_span_group(LINEAR_INVOCATION_INDEX(), 1, u_particle_count);
    s_histogram[t] = 0u;
    barrier();
    if (i < u_particle_count) {
        int key = depth_keys[i];
        if (key >= 0) atomicAdd(s_histogram[min(key, 255)], 1u);
    }
    barrier();
    if (t < 256u && s_histogram[t] != 0u) atomicAdd(histogram[t], s_histogram[t]);
}
