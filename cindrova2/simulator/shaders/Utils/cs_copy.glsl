#version 440 core
// Copies an image texel for texel into another image (the work groups'
// third axis is not used: one layer).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler2D source;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (gl_GlobalInvocationID.z != 0u || any(greaterThanEqual(pixel, imageSize(destination)))) return;
    if (any(greaterThanEqual(pixel, textureSize(source, 0)))) return;
    imageStore(destination, pixel, texelFetch(source, pixel, 0));
}
