#version 440 core
// One level of the render mips from the level above: the mean of each
// 2 x 2 x 2 block (cells outside the source are left out). From the first
// level (density_apart) the alpha is the mean of the smoke density kept
// apart on unit 1, without the shapes and particles that the first level's
// alpha holds as well.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D source;
layout(binding = 1) uniform sampler3D density;
uniform bool density_apart;
layout(binding = 0, rgba16f) writeonly uniform image3D destination;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, imageSize(destination)))) return;
    ivec3 size = textureSize(source, 0);
    vec4 sum = vec4(0.0);
    float n = 0.0;
    for (int k = 0; k < 8; k++) {
        ivec3 c = 2 * cell + ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        if (any(greaterThanEqual(c, size))) continue;
        vec4 v = texelFetch(source, c, 0);
        if (density_apart) v.a = texelFetch(density, c, 0).r;
        sum += v;
        n += 1.0;
    }
    imageStore(destination, cell, n > 0.0 ? sum / n : vec4(0.0));
}
