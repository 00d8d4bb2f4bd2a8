#version 440 core
// The horizontal blur of a bloom level: the binomial kernel 1 4 6 4 1 / 16,
// edges clamped.

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Read texel by texel through an image: the rasteriser loads it at about
// half the cost of a texel fetch.
layout(binding = 1, rgba32f) readonly uniform image2D source;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

const float WEIGHTS[5] = float[5](1.0, 4.0, 6.0, 4.0, 1.0);

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(destination)))) return;
    ivec2 last = imageSize(source) - 1;
    vec4 sum = vec4(0.0);
    for (int k = -2; k <= 2; k++) sum += WEIGHTS[k + 2] * imageLoad(source, clamp(pixel + ivec2(k, 0), ivec2(0), last));
    imageStore(destination, pixel, sum / 16.0);
}
