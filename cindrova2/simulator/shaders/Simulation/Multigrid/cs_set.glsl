#version 440 core
// Sets every voxel of a one-channel level texture to `value`.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(r16f, binding = 0) writeonly uniform image3D target;

uniform float value;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, imageSize(target)))) return;
    imageStore(target, cell, vec4(value));
}
