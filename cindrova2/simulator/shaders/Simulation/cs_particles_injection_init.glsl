#version 440 core
// Empties the accumulation grid of the particle injection.
#include "shaders/Common/math.glinc"
#include "shaders/Simulation/Includes/inject_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

uniform int voxel_count;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= uint(voxel_count)) return;
    accumulation[3u * i] = 0u;
    accumulation[3u * i + 1u] = 0u;
    accumulation[3u * i + 2u] = 0u;
}
