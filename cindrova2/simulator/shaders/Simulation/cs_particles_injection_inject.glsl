#version 440 core
// Adds the accumulated particle injection of each voxel to the advected
// values (smoke, temperature, fuel, flames), in place, and to the voxels of
// the upscaled grid it covers when the grid is upscaled.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(std430, binding = 1) buffer Accumulation { uint accumulation[]; };

#include "shaders/Simulation/Includes/inject_particles.glinc"

layout(binding = 1) uniform sampler3D advection_texture;
layout(binding = 2) uniform sampler3D advection_upscaled_texture;
layout(rgba16f, binding = 1) writeonly uniform image3D advection_out;
layout(rgba16f, binding = 2) writeonly uniform image3D advection_upscaled_out;

uniform int upscale;
uniform ivec3 voxel_size;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, voxel_size))) return;
    uint voxels = uint(voxel_size.x * voxel_size.y * voxel_size.z);
    uint index = injection_voxel_index(cell, voxel_size);
    vec2 smoke_flames = injection_unpack(accumulation[index]);
    vec2 temperature_fuel = injection_unpack(accumulation[voxels + index]);
    vec4 added = vec4(smoke_flames.x, temperature_fuel.x, temperature_fuel.y, smoke_flames.y);
    if (added == vec4(0.0)) return;
    imageStore(advection_out, cell, texelFetch(advection_texture, cell, 0) + added);
    if (upscale <= 1) return;
    for (int z = 0; z < upscale; z++)
        for (int y = 0; y < upscale; y++)
            for (int x = 0; x < upscale; x++) {
                ivec3 u = cell * upscale + ivec3(x, y, z);
                imageStore(advection_upscaled_out, u, texelFetch(advection_upscaled_texture, u, 0) + added);
            }
}
