#version 440 core
// The horizontal blur of a bloom level: the binomial kernel 1 4 6 4 1 / 16,
// edges clamped.
//
// Compiled with BLOOM_BLUR_BOTH_AXES 1 it makes the vertical blur of that
// (cs_bloom_v_blur) as well, in one pass: a work group blurs its 16 columns
// along x over its 16 rows and the two rows above and below them, into
// shared memory, and then each of its pixels along y from there, in the
// arithmetic of the two passes. The source is then not the destination's
// image (another work group still reads it).
#ifndef BLOOM_BLUR_BOTH_AXES
#define BLOOM_BLUR_BOTH_AXES 0
#endif

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

const float WEIGHTS[5] = float[5](1.0, 4.0, 6.0, 4.0, 1.0);

#if BLOOM_BLUR_BOTH_AXES

const int TILE = 16;
const int ROWS = TILE + 4;
shared vec4 horizontal[ROWS][TILE];

void main() {
    ivec2 last = textureSize(source, 0) - 1;
    ivec2 origin = ivec2(gl_WorkGroupID.xy) * TILE;
    // Row j of the shared rows is image row origin.y + j - 2, clamped to the
    // image as the vertical blur clamps its taps: the taps below read them
    // without a clamp of their own.
    for (int i = int(gl_LocalInvocationIndex); i < ROWS * TILE; i += TILE * TILE) {
        ivec2 at = ivec2(i % TILE, i / TILE);
        ivec2 pixel = ivec2(origin.x + at.x, clamp(origin.y + at.y - 2, 0, last.y));
        vec4 sum = vec4(0.0);
        for (int k = -2; k <= 2; k++) sum += WEIGHTS[k + 2] * texelFetch(source, clamp(pixel + ivec2(k, 0), ivec2(0), last), 0);
        horizontal[at.y][at.x] = sum / 16.0;
    }
    barrier();
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(destination)))) return;
    ivec2 local = ivec2(gl_LocalInvocationID.xy);
    vec4 sum = vec4(0.0);
    for (int k = -2; k <= 2; k++) sum += WEIGHTS[k + 2] * horizontal[local.y + k + 2][local.x];
    imageStore(destination, pixel, sum / 16.0);
}

#else

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(destination)))) return;
    ivec2 last = textureSize(source, 0) - 1;
    vec4 sum = vec4(0.0);
    for (int k = -2; k <= 2; k++) sum += WEIGHTS[k + 2] * texelFetch(source, clamp(pixel + ivec2(k, 0), ivec2(0), last), 0);
    imageStore(destination, pixel, sum / 16.0);
}

#endif
