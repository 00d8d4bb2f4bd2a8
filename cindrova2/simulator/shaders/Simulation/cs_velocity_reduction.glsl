#version 440 core
// The coarse velocity: each coarse cell is the mean of the block of fine
// cells it covers (4 × 4 × 4 for a grid a quarter the size).
#include "shaders/Common/math.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D velocity;
layout(binding = 0) writeonly uniform image3D velocity_coarse;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 coarse = imageSize(velocity_coarse);
    if (any(greaterThanEqual(cell, coarse))) return;
    ivec3 fine = textureSize(velocity, 0);
    ivec3 ratio = max(fine / max(coarse, ivec3(1)), ivec3(1));
    ivec3 first = cell * ratio;
    vec4 sum = vec4(0.0);
    for (int z = 0; z < ratio.z; z++)
        for (int y = 0; y < ratio.y; y++)
            for (int x = 0; x < ratio.x; x++) sum += texelFetch(velocity, min(first + ivec3(x, y, z), fine - 1), 0);
    imageStore(velocity_coarse, cell, nearest_half(sum / float(ratio.x * ratio.y * ratio.z)));
}
