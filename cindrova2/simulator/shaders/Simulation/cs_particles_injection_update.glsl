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
    if (i >= uint(max(particles_count, 0))) return;
    Pool_Particle p = particles[i];
    if (!(p.lifetime > 0.0) || (p.packed_bounciness_sliding & PARTICLE_INJECTS_BIT) == 0u) return;
    vec2 smoke_flames = unpack_half_pair(p.smoke_flames);
    vec2 temperature_fuel = vec2(unpack_half_pair(p.temperature_velocityscale).x, unpack_half_pair(p.velocityz_fuel).y);
    uint voxels = uint(voxel_size.x * voxel_size.y * voxel_size.z);
    int steps = 1;
    for (int s = 0; s < steps; s++) {
        vec3 at = mix(p.previous_position, p.position, (float(s) + 1.0) / float(steps));
        ivec3 voxel;
        if (!injection_voxel(at, min_bounds, max_bounds, voxel_size, voxel)) continue;
        uint index = injection_voxel_index(voxel, voxel_size);
        injection_add(index, smoke_flames / float(steps));
        injection_add(voxels + index, temperature_fuel / float(steps));
    }
}
