#version 440 core
// Zeroes the particle shadow section (section 2) of the accumulation buffer.
#include "shaders/Common/math.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 1) writeonly buffer Accumulation { uint accumulation[]; };

uniform uint voxel_count;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= voxel_count) return;
    accumulation[2u * voxel_count + i] = 0u;
}
