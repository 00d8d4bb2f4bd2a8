#version 440 core
// Prolongation: adds each coarse correction to its eight fine voxels (in place).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D coarse_x;
layout(binding = 1) uniform sampler3D fine_x;
layout(r16f, binding = 0) writeonly uniform image3D fine_out;

uniform ivec3 size;   // the coarse extents (half the fine ones)

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, size))) return;
    float correction = texelFetch(coarse_x, cell, 0).r;
    ivec3 fine_size = textureSize(fine_x, 0);
    for (int i = 0; i < 8; i++) {
        ivec3 f = cell * 2 + ivec3(i & 1, (i >> 1) & 1, i >> 2);
        if (any(greaterThanEqual(f, fine_size))) continue;
        imageStore(fine_out, f, vec4(texelFetch(fine_x, f, 0).r + correction));
    }
}
