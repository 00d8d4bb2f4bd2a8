#version 440 core
// One colour of an eight-colour Gauss-Seidel sweep, in place: the voxels
// whose colour bits equal pass_offset (collider_mask) are never coupled by
// the stencil, and each reads the colours relaxed before it.
#define PRESSURE_WORKGROUP_RANGES
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D x_texture;
layout(binding = 1) uniform sampler3D b_texture;
layout(binding = 2) uniform usampler3D collision_texture;
layout(r16f, binding = 0) writeonly uniform image3D x_out;

uniform ivec3 size;
uniform ivec3 pass_offset;
uniform float omega;

void main() {
    ivec3 cell = pressure_colour_cell(ivec3(gl_GlobalInvocationID), pass_offset);
    if (any(greaterThanEqual(cell, size))) return;
    bool clear = pressure_workgroup_clear();
    imageStore(x_out, cell,
               vec4(nearest_half(poisson_relaxed(x_texture, b_texture, collision_texture, cell, size, omega, clear))));
}
