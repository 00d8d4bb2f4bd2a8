#version 440 core
// The residual b - A x of the pressure equation, one 2x2x2 block per
// invocation, written beside the solution (its chain's next slot).
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D x_texture;
layout(binding = 1) uniform sampler3D b_texture;
layout(binding = 2) uniform usampler3D collision_texture;
layout(r16f, binding = 0) writeonly uniform image3D residual_out;

uniform ivec3 size;

void main() { poisson_residual_block(x_texture, b_texture, collision_texture, size, false, residual_out); }
