#version 440 core
// Every live particle that injects hands what it carries for this step
// (`inject_particle`) to the voxel it is in: the one-point form of
// cs_particles_injection_update_substeps, for particles that move less than
// a voxel a step.
#include "shaders/Common/math.glinc"
#define LIVE_SPAN_PASS 1
#include "shaders/Common/GPU_particles.glinc"
#include "shaders/Simulation/Includes/inject_particles.glinc"

#define MAX_SUBSTEPS 1

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 2) readonly buffer Emitters { GPU_Particle_Emitter emitters[]; };

layout(binding = 0) uniform sampler1DArray curves;   // the curve table: the emitters' fade curves over life

uniform ivec3 voxel_size;   // the grid size in voxels
uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform int simulation_mode;
uniform int particles_count;
uniform float delta_time;   // the step's duration in seconds

void main() {
    uint i = live_span_group(LINEAR_INVOCATION_INDEX(), 1, uint(max(particles_count, 0)));
    if (i >= uint(max(particles_count, 0)) || i >= uint(particles.length())) return;
    Pool_Particle p = particles[i];
    if (!particle_injects(p)) return;
    uint e = p.packed_bounciness_sliding & PARTICLE_EMITTER_MASK;
    if (e >= uint(emitters.length())) return;
    GPU_Particle_Emitter em = emitters[e];
    inject_particle(p, em, simulation_mode, delta_time, temperature_fade(curves, em, p), min_bounds, max_bounds,
                    voxel_size, MAX_SUBSTEPS);
}
