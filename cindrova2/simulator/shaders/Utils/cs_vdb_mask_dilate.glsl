#version 440 core
// Grows the marked velocity blocks by one block in every direction: a block
// (one invocation) gets 1 when it or any of its 26 neighbours is marked,
// else 0, so every texel of the result is written each frame.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform usampler3D marked;
layout(binding = 0, r8ui) writeonly uniform uimage3D grown;

uniform ivec3 size;

void main() {
    ivec3 block = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(block, size))) return;
    uint any_marked = 0u;
    for (int k = -1; k <= 1; k++)
        for (int j = -1; j <= 1; j++)
            for (int i = -1; i <= 1; i++) {
                ivec3 p = block + ivec3(i, j, k);
                if (any(lessThan(p, ivec3(0))) || any(greaterThanEqual(p, size))) continue;
                if (texelFetch(marked, p, 0).r != 0u) any_marked = 1u;
            }
    imageStore(grown, block, uvec4(any_marked));
}
