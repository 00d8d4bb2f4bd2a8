#version 440 core
// Empties the particle injection's two sections of the accumulation grid.
#include "shaders/Common/math.glinc"
#include "shaders/Simulation/Includes/inject_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

uniform int voxel_count;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= uint(voxel_count)) return;
    accumulation[i] = 0u;
    accumulation[uint(voxel_count) + i] = 0u;
}
