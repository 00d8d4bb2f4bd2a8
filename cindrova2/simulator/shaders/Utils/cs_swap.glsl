#version 440 core
// Exchanges the contents of two volumes of the same size: each texel of A is
// read before it is overwritten, and every invocation touches only its own
// texel of both.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume_a;
layout(binding = 1) uniform sampler3D volume_b;
layout(binding = 0) writeonly uniform image3D image_a;
layout(binding = 1) writeonly uniform image3D image_b;

uniform ivec3 size;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, size))) return;
    vec4 a = texelFetch(volume_a, cell, 0);
    vec4 b = texelFetch(volume_b, cell, 0);
    imageStore(image_a, cell, b);
    imageStore(image_b, cell, a);
}
