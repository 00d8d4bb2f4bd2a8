#version 440 core
// The velocity blocks the VDB export writes: a velocity block (one
// invocation) is marked when any of the upscale^3 scalar blocks it covers
// holds density (bit 1) or flames (bit 8).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform usampler3D scalar_mask;
layout(binding = 0, r8ui) writeonly uniform uimage3D velocity_mask;

uniform ivec3 size;
uniform int upscale;

void main() {
    ivec3 block = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(block, size))) return;
    ivec3 scalar_size = textureSize(scalar_mask, 0);
    uint marked = 0u;
    for (int k = 0; k < upscale; k++)
        for (int j = 0; j < upscale; j++)
            for (int i = 0; i < upscale; i++) {
                ivec3 p = block * upscale + ivec3(i, j, k);
                if (any(greaterThanEqual(p, scalar_size))) continue;
                if ((texelFetch(scalar_mask, p, 0).r & 9u) != 0u) marked = 1u;
            }
    imageStore(velocity_mask, block, uvec4(marked));
}
