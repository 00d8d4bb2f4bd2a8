#version 440 core
// Every live particle that injects hands what it carries for this step
// (`particle_deposit`) to the voxel it is in (the one-step form of
// cs_particles_injection_update_substeps).
#include "shaders/Common/math.glinc"
#include "shaders/Common/GPU_particles.glinc"
#include "shaders/Simulation/Includes/inject_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 2) readonly buffer Emitters { GPU_Particle_Emitter emitters[]; };

uniform ivec3 voxel_size;   // the grid size in voxels
uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform int simulation_mode;
uniform int particles_count;
uniform float delta_time;   // the step's duration in seconds

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= uint(max(particles_count, 0)) || i >= uint(particles.length())) return;
    Pool_Particle p = particles[i];
    if (p.lifetime <= 0.0 || p.current_lifetime < 0.0) return;
    if ((p.packed_bounciness_sliding & PARTICLE_INJECTS_BIT) == 0u) return;
    uint e = p.packed_bounciness_sliding & PARTICLE_EMITTER_MASK;
    if (e >= uint(emitters.length())) return;
    GPU_Particle_Emitter em = emitters[e];

    vec4 amount = particle_deposit(p, em, simulation_mode, delta_time);

    vec3 extent = max(max_bounds - min_bounds, vec3(1e-6));
    ivec3 cell = ivec3(floor((p.position - min_bounds) / extent * vec3(voxel_size)));
    if (!inside_grid(cell, voxel_size)) return;
    accumulate_deposit(uint((cell.z * voxel_size.y + cell.y) * voxel_size.x + cell.x), grid_voxels(voxel_size), amount, 1.0);
}
