#version 440 core
// Copies an image texel for texel: the texture on unit 0 into image unit 0.
// The images are two-dimensional; the work groups' third axis repeats the
// plane and only its first layer writes.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler2D source;
layout(binding = 0) writeonly uniform image2D target;

void main() {
    if (gl_GlobalInvocationID.z != 0u) return;
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(target)))) return;
    if (any(greaterThanEqual(pixel, textureSize(source, 0)))) return;
    imageStore(target, pixel, texelFetch(source, pixel, 0));
}
