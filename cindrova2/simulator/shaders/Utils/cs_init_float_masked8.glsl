#version 440 core
// Sets a floating-point (or normalised) volume to a constant in the 8^3
// octants of each 16^3 block that the clear mask marks: one work group per
// block (the float twin of Init_UInt_Masked8).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform usampler3D clear_mask;
layout(binding = 0) writeonly uniform image3D target;

uniform vec4 init_value;

void main() {
    ivec3 block = ivec3(gl_WorkGroupID);
    if (any(greaterThanEqual(block, textureSize(clear_mask, 0)))) return;
    uint mask = texelFetch(clear_mask, block, 0).r;
    if (mask == 0u) return;
    ivec3 l = ivec3(gl_LocalInvocationID);
    ivec3 size = imageSize(target);
    for (int k = 0; k < 8; k++) {
        if ((mask & (1u << uint(k))) == 0u) continue;
        ivec3 cell = 16 * block + l + 8 * ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        if (all(lessThan(cell, size))) imageStore(target, cell, init_value);
    }
}
