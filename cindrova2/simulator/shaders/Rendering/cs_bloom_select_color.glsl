#version 440 core
// One level of the bloom pyramid from the image above it: the mean of the
// source block that the level's pixel covers; the first level keeps only
// the light above 1 (max(c - 1, 0) per channel), the HDR highlights.
//
// The first level's blocks are dithered from frame to frame: shifted by one
// image pixel along x on odd frames (frame_oddness) and along y in every
// other pair of frames (frame_count), a cycle of four. A halving pyramid
// puts a highlight at either pixel of a block in the same place, so a small
// light moving across the image would make its bloom jump block by block;
// over the cycle the bloom follows the light's own position.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform int level;
uniform int frame_count;
uniform int frame_oddness;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (any(greaterThanEqual(pixel, size))) return;
    ivec2 source_size = textureSize(source, 0);
    ivec2 block = clamp(source_size / max(size, ivec2(1)), ivec2(1), ivec2(4));
    ivec2 dither = level == 0 ? ivec2(frame_oddness & 1, (frame_count >> 1) & 1) : ivec2(0);
    vec3 sum = vec3(0.0);
    float n = 0.0;
    for (int y = 0; y < block.y; y++)
        for (int x = 0; x < block.x; x++) {
            ivec2 p = pixel * block + ivec2(x, y) - dither;
            if (any(lessThan(p, ivec2(0))) || any(greaterThanEqual(p, source_size))) continue;
            sum += texelFetch(source, p, 0).rgb;
            n += 1.0;
        }
    vec3 c = n > 0.0 ? sum / n : vec3(0.0);
    if (level == 0) c = max(c - 1.0, vec3(0.0));
    imageStore(destination, pixel, vec4(c, 1.0));
}
