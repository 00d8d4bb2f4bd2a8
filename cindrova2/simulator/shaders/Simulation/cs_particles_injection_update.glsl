#version 440 core
// Adds what each live injecting particle carries (smoke, flames, temperature,
// fuel) into the accumulation buffer, at its position.
#include "shaders/Common/math.glinc"
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 1) buffer Accumulation { uint accumulation[]; };

#include "shaders/Simulation/Includes/inject_particles.glinc"

uniform ivec3 voxel_size;
uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform int particles_count;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i < uint(max(particles_count, 0))) inject_particle_path(particles[i], 1, min_bounds, max_bounds, voxel_size);
}
