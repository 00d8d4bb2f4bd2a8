#version 440 core
// Applies what the particles left in the accumulation grid to the volume:
// adds their smoke (x) and, in combustion mode, their fuel (z) and flames
// (w), and raises the temperature (y) to the hottest particle's where the
// voxel is cooler;
// when upscaling, the same to every upscaled cell of the voxel. Where the
// particles handed over velocity, the voxel's velocity moves towards their
// weighted mean velocity, 1 - exp(-weight) of the way.
// PARTICLE_TILES 1: the variant over the tiles the particles' scatter
// listed, a work group a tile, by indirect dispatch; the grid's other cells
// hold nothing from them.
#ifndef PARTICLE_TILES
#define PARTICLE_TILES 0
#endif
#if PARTICLE_TILES
#define INJECTION_TILES_BINDING 4
#endif
#include "shaders/Simulation/Includes/inject_particles.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D velocity_in;
layout(binding = 1) uniform sampler3D volume_in;
layout(binding = 2) uniform sampler3D volume_upscaled_in;
layout(binding = 0) writeonly uniform image3D velocity_out;
layout(binding = 1) writeonly uniform image3D volume_out;
layout(binding = 2) writeonly uniform image3D volume_upscaled_out;

uniform int upscale;
uniform int simulation_mode;
uniform ivec3 voxel_size;

void main() {
#if PARTICLE_TILES
    ivec3 cell = listed_injection_cell(voxel_size);
#else
    ivec3 cell = ivec3(gl_GlobalInvocationID);
#endif
    if (any(lessThan(cell, ivec3(0))) || any(greaterThanEqual(cell, voxel_size)) ||
        any(greaterThanEqual(cell, textureSize(volume_in, 0))))
        return;
    uint i = grid_index(cell, voxel_size);
    vec4 v = texelFetch(velocity_in, cell, 0);
    if (pull_by_particles(i, v)) imageStore(velocity_out, cell, v);
    vec4 volume = texelFetch(volume_in, cell, 0);
    if (!fill_by_particles(i, voxel_size, simulation_mode, volume)) return;
    imageStore(volume_out, cell, volume);
    if (upscale <= 1) return;
    vec4 added = particle_amounts(i, voxel_size, simulation_mode);
    ivec3 up_size = textureSize(volume_upscaled_in, 0);
    for (int z = 0; z < upscale; z++)
        for (int y = 0; y < upscale; y++)
            for (int x = 0; x < upscale; x++) {
                ivec3 u = cell * upscale + ivec3(x, y, z);
                if (any(greaterThanEqual(u, up_size))) continue;
                imageStore(volume_upscaled_out, u, particles_deposited(texelFetch(volume_upscaled_in, u, 0), added));
            }
}
