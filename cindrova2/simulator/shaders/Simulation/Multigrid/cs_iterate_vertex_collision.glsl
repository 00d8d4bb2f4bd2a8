#version 440 core
// One damped Jacobi sweep of the pressure equation (the final correction
// sweeps), ping-pong, one 2x2x2 block per invocation.
#define PRESSURE_WORKGROUP_RANGES
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D x_texture;
layout(binding = 1) uniform sampler3D b_texture;
layout(binding = 2) uniform usampler3D collision_texture;
layout(r16f, binding = 0) writeonly uniform image3D x_out;

uniform uvec3 size;
uniform float omega;

void main() { poisson_jacobi_block(x_texture, b_texture, collision_texture, ivec3(size), omega, pressure_workgroup_clear(),
                         x_out); }
