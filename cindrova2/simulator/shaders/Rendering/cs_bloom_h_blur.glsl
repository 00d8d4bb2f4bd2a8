#version 440 core
// The horizontal blur of a bloom level: the binomial kernel 1 4 6 4 1 / 16,
// edges clamped.

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

const float WEIGHTS[5] = float[5](1.0, 4.0, 6.0, 4.0, 1.0);

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(destination)))) return;
    ivec2 last = textureSize(source, 0) - 1;
    vec4 sum = vec4(0.0);
    for (int k = -2; k <= 2; k++) sum += WEIGHTS[k + 2] * texelFetch(source, clamp(pixel + ivec2(k, 0), ivec2(0), last), 0);
    imageStore(destination, pixel, sum / 16.0);
}
