#version 440 core
// The occupancy of the scalar volume for the VDB export: one byte per 8^3
// block, the OR over the block's voxels of bit 1 (|x| above threshold.x),
// 2 (|y| above threshold.y), 4 (|z|) and 8 (|w|). One work group per block,
// one invocation per voxel.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume;
layout(binding = 0, r8ui) writeonly uniform uimage3D leaf_mask;

uniform ivec3 size;
uniform vec4 threshold;

shared uint block_bits;

void main() {
    if (gl_LocalInvocationIndex == 0u) block_bits = 0u;
    barrier();
    ivec3 voxel = ivec3(gl_GlobalInvocationID);
    if (all(lessThan(voxel, size))) {
        vec4 v = abs(texelFetch(volume, voxel, 0));
        uint bits = (v.x > threshold.x ? 1u : 0u) | (v.y > threshold.y ? 2u : 0u) |
                    (v.z > threshold.z ? 4u : 0u) | (v.w > threshold.w ? 8u : 0u);
        if (bits != 0u) atomicOr(block_bits, bits);
    }
    barrier();
    if (gl_LocalInvocationIndex == 0u) imageStore(leaf_mask, ivec3(gl_WorkGroupID), uvec4(block_bits));
}
