#version 440 core
// Fills a 2-D floating-point (or normalised) image with one value.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(binding = 0) writeonly uniform image2D target;

uniform vec4 init_value;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(target)))) return;
    imageStore(target, pixel, init_value);
}
