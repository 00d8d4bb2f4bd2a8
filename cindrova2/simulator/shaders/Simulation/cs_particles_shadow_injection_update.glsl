#version 440 core
// Writes each live particle's occlusion (display alpha x occlusion, in units
// of 1/65,536) into the voxel it lies in; of several particles of a voxel
// the most occluding one remains (atomicMax: the same in any order). The
// voxel's tile of the first render mip goes into the particles' tile list.
#include "shaders/Common/math.glinc"
#define LIVE_SPAN_PASS 1
#include "shaders/Common/GPU_particles.glinc"
#include "shaders/Simulation/Includes/shadow_inject_particles.glinc"
#include "shaders/Simulation/Includes/particle_tiles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 1) buffer Accumulation { uint accumulation[]; };

uniform ivec3 voxel_size;
uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform uint particles_count;
uniform uint voxel_count;

void main() {
    uint i = live_span_group(LINEAR_INVOCATION_INDEX(), 1, particles_count);
    if (i >= particles_count) return;
    Pool_Particle p = particles[i];
    if (!(p.lifetime > 0.0)) return;
    ivec3 voxel;
    if (!shadow_voxel(p.position, min_bounds, max_bounds, voxel_size, voxel)) return;
    float alpha = abs(unpack_half_pair(p.display_color_zw).y);
    float occlusion = unpack_half_pair(p.occlusion_displaysize).x;
    uint index = uint(voxel.x + voxel.y * voxel_size.x + voxel.z * voxel_size.x * voxel_size.y);
    atomicMax(accumulation[2u * voxel_count + index], uint(65536.0 * alpha * occlusion));
    list_particle_tile(voxel, voxel_size);
}
