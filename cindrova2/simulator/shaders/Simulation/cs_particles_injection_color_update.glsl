#version 440 core
// Adds the light of each live particle that lights the volume (its display
// colour is positive) into the accumulation buffer: red and green in
// section 0, blue and the particle count in section 1.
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
    if (!(p.lifetime > 0.0)) return;
    vec4 c = vec4(unpack_half_pair(p.display_color_xy), unpack_half_pair(p.display_color_zw));
    if (c.r <= 0.0 && c.g <= 0.0 && c.b <= 0.0) return;
    ivec3 voxel;
    if (!injection_voxel(p.position, min_bounds, max_bounds, voxel_size, voxel)) return;
    uint voxels = uint(voxel_size.x * voxel_size.y * voxel_size.z);
    uint index = injection_voxel_index(voxel, voxel_size);
    injection_add(index, max(c.rg, vec2(0.0)) * c.a);
    injection_add(voxels + index, vec2(max(c.b, 0.0) * c.a, 1.0 / INJECTION_FIXED_ONE));
}
