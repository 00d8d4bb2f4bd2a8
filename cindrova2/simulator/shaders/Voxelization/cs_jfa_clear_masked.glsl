#version 440 core
// Clears a model's distance and mask volumes and the jump-flooding volume in
// the 8^3 octants of each 16^3 block that the previous frame's block mask
// marks: one work group per block. The distance clears to 17 voxels (far).
#include "shaders/Common/reduction.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform usampler3D clear_mask;
layout(rgba16f, binding = 0) writeonly uniform image3D sdf_velocity;
layout(rgba8, binding = 1) writeonly uniform image3D model_mask;
layout(r16ui, binding = 2) writeonly uniform uimage3D jfa;

void main() {
    ivec3 block = ivec3(gl_WorkGroupID);
    if (!inside_box(block, textureSize(clear_mask, 0))) return;
    uint mask = texelFetch(clear_mask, block, 0).r;
    if (mask == 0u) return;
    ivec3 l = ivec3(gl_LocalInvocationID);
    for (int k = 0; k < 8; k++) {
        if ((mask & (1u << uint(k))) == 0u) continue;
        ivec3 p = 16 * block + 8 * octant_offset(k) + l;
        imageStore(sdf_velocity, p, vec4(0.0, 0.0, 0.0, 17.0));
        imageStore(model_mask, p, vec4(0.0));
        imageStore(jfa, p, uvec4(0u));
    }
}
