#version 440 core
// Fills an unsigned-integer volume with one value.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) writeonly uniform uimage3D target;

uniform uvec4 init_value;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, imageSize(target)))) return;
    imageStore(target, cell, init_value);
}
