#version 440 core
// One level of the bloom pyramid from the image above it: the mean of the
// source block that the level's pixel covers; the first level keeps only
// the light above 1 (max(c - 1, 0) per channel), the HDR highlights.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform int level;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (any(greaterThanEqual(pixel, size))) return;
    ivec2 source_size = textureSize(source, 0);
    ivec2 block = clamp(source_size / max(size, ivec2(1)), ivec2(1), ivec2(4));
    vec3 sum = vec3(0.0);
    float n = 0.0;
    for (int y = 0; y < block.y; y++)
        for (int x = 0; x < block.x; x++) {
            ivec2 p = pixel * block + ivec2(x, y);
            if (any(greaterThanEqual(p, source_size))) continue;
            sum += texelFetch(source, p, 0).rgb;
            n += 1.0;
        }
    vec3 c = n > 0.0 ? sum / n : vec3(0.0);
    if (level == 0) c = max(c - 1.0, vec3(0.0));
    imageStore(destination, pixel, vec4(c, 1.0));
}
