#version 440 core
// Scatter of the counting sort: each counted slot takes the next place of
// its bucket; the order within a bucket is not defined. Like the histogram,
// it visits the packed head and the span past it alone.
#include "shaders/Common/math.glinc"
#define LIVE_SPAN_PASS 1
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 512, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Keys { int depth_keys[]; };
layout(std430, binding = 1) buffer Indices { uint indices[]; };

uniform uint u_particle_count;

void main() {
    uint i = live_span_group(LINEAR_INVOCATION_INDEX(), 1, u_particle_count);
    if (i >= u_particle_count) return;
    int key = depth_keys[i];
    if (key < 0) return;
    uint p = atomicAdd(indices[min(key, 255)], 1u);
    indices[256u + p] = i;
}
