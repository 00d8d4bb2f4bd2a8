#version 440 core
// The 16^3 block mask of an 8^3 tile mask grown by one tile: per block, the
// bits of the octants that are marked or touch a marked tile. It records
// where the volumes of a model may have been written, for the masked clear
// of the next frame.
#include "shaders/Common/reduction.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D tile_mask;
layout(r8ui, binding = 0) writeonly uniform uimage3D block_mask;

void main() {
    ivec3 b = ivec3(gl_GlobalInvocationID);
    if (inside_box(b, imageSize(block_mask))) imageStore(block_mask, b, uvec4(block_bits(tile_mask, b, 1)));
}
