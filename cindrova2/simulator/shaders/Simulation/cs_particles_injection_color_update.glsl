#version 440 core
// Adds the light of each live particle that lights the volume (its display
// colour is positive) into the accumulation buffer: red, green and blue,
// weighted by the colour's alpha, in the first two sections of its voxel,
// and lists the first render mip's tile (8^3 mip cells, 16^3 voxels) that
// holds the voxel, once, for the pass that adds the light to the mip.
#include "shaders/Common/math.glinc"
#define LIVE_SPAN_PASS 1
#include "shaders/Common/GPU_particles.glinc"
#include "shaders/Simulation/Includes/inject_particles.glinc"
#include "shaders/Simulation/Includes/particle_tiles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Pool { Pool_Particle particles[]; };

uniform ivec3 voxel_size;
uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform int particles_count;

void main() {
    uint i = live_span_group(LINEAR_INVOCATION_INDEX(), 1, uint(max(particles_count, 0)));
    if (i >= uint(max(particles_count, 0)) || i >= uint(particles.length())) return;
    Pool_Particle p = particles[i];
    if (!(p.lifetime > 0.0)) return;
    vec4 c = vec4(unpackHalf2x16(p.display_color_xy), unpackHalf2x16(p.display_color_zw));
    if (c.r <= 0.0 && c.g <= 0.0 && c.b <= 0.0) return;
    vec3 extent = max(max_bounds - min_bounds, vec3(1e-6));
    ivec3 cell = ivec3(floor((p.position - min_bounds) / extent * vec3(voxel_size)));
    if (!inside_grid(cell, voxel_size)) return;
    uint v = uint((cell.z * voxel_size.y + cell.y) * voxel_size.x + cell.x);
    accumulate_light(v, grid_voxels(voxel_size), max(c.rgb, vec3(0.0)) * max(c.a, 0.0));
    list_particle_tile(cell, voxel_size);
}
