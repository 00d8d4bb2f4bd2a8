#version 440 core
// Marks the accelerator cells whose block of the volume holds anything: 1
// where any channel of any voxel of the block is not zero, else 0. The
// block is the ratio of the volume's size to the accelerator's.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume;
layout(binding = 0, r8) writeonly uniform image3D accelerator;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 out_size = imageSize(accelerator);
    if (any(greaterThanEqual(cell, out_size))) return;
    ivec3 size = textureSize(volume, 0);
    ivec3 block = clamp((size + out_size - 1) / max(out_size, ivec3(1)), ivec3(1), ivec3(8));
    float occupied = 0.0;
    for (int z = 0; z < block.z; z++)
        for (int y = 0; y < block.y; y++)
            for (int x = 0; x < block.x; x++) {
                ivec3 c = cell * block + ivec3(x, y, z);
                if (any(greaterThanEqual(c, size))) continue;
                vec4 v = abs(texelFetch(volume, c, 0));
                if (max(max(v.r, v.g), max(v.b, v.a)) > 1e-4) occupied = 1.0;
            }
    imageStore(accelerator, cell, vec4(occupied));
}
