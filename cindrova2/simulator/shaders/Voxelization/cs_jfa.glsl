#version 440 core
// A jump-flooding step of any length, one voxel an invocation, restricted by
// the 16^3 neighbour masks.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform usampler3D jfa_in;
layout(binding = 1) uniform usampler3D neighbour_masks;

#define TILE 16
#define BLOCK_X 1
#define BLOCK_Y 1
#define BLOCK_Z 1
#include "shaders/Common/unroll.glinc"

void main() { jfa_step_main(); }
