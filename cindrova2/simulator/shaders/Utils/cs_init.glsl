#version 440 core
// Fills a floating-point (or normalised) volume with one value.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) writeonly uniform image3D target;

uniform vec4 init_value;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, imageSize(target)))) return;
    imageStore(target, cell, init_value);
}
