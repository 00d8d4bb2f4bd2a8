#version 440 core
// The first jump-flooding step (8 voxels) from the rasterised surface voxels,
// one voxel an invocation, restricted by the 8^3 neighbour masks.
layout(local_size_x = 8, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform usampler3D jfa_in;
layout(binding = 1) uniform usampler3D neighbour_masks;

#define TILE 8
#define BLOCK_X 1
#define BLOCK_Y 1
#define BLOCK_Z 1
#include "shaders/Common/unroll.glinc"

void main() { jfa_step_main(); }
