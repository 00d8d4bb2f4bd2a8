#version 440 core
// Zeroes the injection sections (0 and 1) of the accumulation buffer.
#include "shaders/Common/math.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 1) writeonly buffer Accumulation { uint accumulation[]; };

uniform int voxel_count;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= uint(max(voxel_count, 0))) return;
    accumulation[i] = 0u;
    accumulation[uint(voxel_count) + i] = 0u;
}
