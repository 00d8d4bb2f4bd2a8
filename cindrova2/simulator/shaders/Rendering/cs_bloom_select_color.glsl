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
//
// Compiled with BLOOM_CHAIN 1, one work group makes the small levels from
// `first_level` down to the last: for each, the selection, then the
// horizontal and the vertical blur (cs_bloom_h_blur, cs_bloom_v_blur), with a
// barrier between the passes. A level of a few hundred pixels would leave the
// machine idle in dispatches of its own, three of them a level.
//
// BLOOM_BLOCK n says that a level dispatched on its own has blocks of n x n
// source pixels (the host finds it as the selection does), so that their
// loops unroll.
#ifndef BLOOM_CHAIN
#define BLOOM_CHAIN 0
#endif
#ifdef BLOOM_BLOCK
#define BLOCK_OF(source_size, size) ivec2(BLOOM_BLOCK)
#else
#define BLOCK_OF(source_size, size) clamp(source_size / max(size, ivec2(1)), ivec2(1), ivec2(4))
#endif

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source;

uniform int frame_count;
uniform int frame_oddness;

// The mean of the source block under `pixel` of a level of `size`.
#define SELECT_BLOCK(FETCH, source_size, pixel, size, level, result)                                 \
    {                                                                                               \
        ivec2 block = BLOCK_OF(source_size, size);                                                  \
        ivec2 dither = level == 0 ? ivec2(frame_oddness & 1, (frame_count >> 1) & 1) : ivec2(0);    \
        vec3 sum = vec3(0.0);                                                                       \
        float n = 0.0;                                                                              \
        for (int y = 0; y < block.y; y++)                                                           \
            for (int x = 0; x < block.x; x++) {                                                     \
                ivec2 p = pixel * block + ivec2(x, y) - dither;                                     \
                if (any(lessThan(p, ivec2(0))) || any(greaterThanEqual(p, source_size))) continue;  \
                sum += FETCH(p).rgb;                                                                \
                n += 1.0;                                                                           \
            }                                                                                       \
        vec3 mean = n > 0.0 ? sum / n : vec3(0.0);                                                  \
        if (level == 0) mean = max(mean - 1.0, vec3(0.0));                                          \
        result = vec4(mean, 1.0);                                                                   \
    }

#define FETCH_SOURCE(p) texelFetch(source, p, 0)

#if BLOOM_CHAIN

const int LEVELS = 6;
const int LANES = 256;
const float WEIGHTS[5] = float[5](1.0, 4.0, 6.0, 4.0, 1.0);

layout(binding = 0, rgba32f) coherent uniform image2D levels[LEVELS];       // each level's slot 0
layout(binding = 6, rgba32f) coherent uniform image2D horizontal[LEVELS];   // its slot 1

uniform int first_level;

void pass_done() {
    memoryBarrierImage();
    barrier();
}

void main() {
    int lane = int(gl_LocalInvocationIndex);
    for (int level = first_level; level < LEVELS; level++) {
        ivec2 size = imageSize(levels[level]);
        int count = size.x * size.y;
        ivec2 last = size - 1;
        if (level == first_level) {
            ivec2 source_size = textureSize(source, 0);
            for (int i = lane; i < count; i += LANES) {
                ivec2 pixel = ivec2(i % size.x, i / size.x);
                vec4 c;
                SELECT_BLOCK(FETCH_SOURCE, source_size, pixel, size, level, c)
                imageStore(levels[level], pixel, c);
            }
        } else {
            ivec2 source_size = imageSize(levels[level - 1]);
#define FETCH_ABOVE(p) imageLoad(levels[level - 1], p)
            for (int i = lane; i < count; i += LANES) {
                ivec2 pixel = ivec2(i % size.x, i / size.x);
                vec4 c;
                SELECT_BLOCK(FETCH_ABOVE, source_size, pixel, size, level, c)
                imageStore(levels[level], pixel, c);
            }
        }
        pass_done();
        for (int i = lane; i < count; i += LANES) {
            ivec2 pixel = ivec2(i % size.x, i / size.x);
            vec4 sum = vec4(0.0);
            for (int k = -2; k <= 2; k++)
                sum += WEIGHTS[k + 2] * imageLoad(levels[level], clamp(pixel + ivec2(k, 0), ivec2(0), last));
            imageStore(horizontal[level], pixel, sum / 16.0);
        }
        pass_done();
        for (int i = lane; i < count; i += LANES) {
            ivec2 pixel = ivec2(i % size.x, i / size.x);
            vec4 sum = vec4(0.0);
            for (int k = -2; k <= 2; k++)
                sum += WEIGHTS[k + 2] * imageLoad(horizontal[level], clamp(pixel + ivec2(0, k), ivec2(0), last));
            imageStore(levels[level], pixel, sum / 16.0);
        }
        pass_done();
    }
}

#else

layout(binding = 0, rgba32f) writeonly uniform image2D destination;
// A level dispatched on its own reads the image above it through an image
// unit: the rasteriser loads a texel at about half the cost of a fetch.
// Declared in the format of the texture bound: the level above's, or for
// the first level the picture's (the render targets' by default).
#ifndef FORMAT_OF_ABOVE
#define FORMAT_OF_ABOVE rgba32f
#endif
layout(binding = 1, FORMAT_OF_ABOVE) readonly uniform image2D above;

uniform int level;

#define LOAD_ABOVE(p) imageLoad(above, p)

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (any(greaterThanEqual(pixel, size))) return;
    ivec2 source_size = imageSize(above);
    vec4 c;
    SELECT_BLOCK(LOAD_ABOVE, source_size, pixel, size, level, c)
    imageStore(destination, pixel, c);
}

#endif
