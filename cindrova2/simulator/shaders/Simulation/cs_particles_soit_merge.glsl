#version 440 core
// Mode 0 merges the particle image with the ray-marched image; mode 1 lays
// the merged image over the background held in the particle image. Compiled
// with MERGE_OVER_BACKGROUND, both in one over the rows from first_row to
// last_row: the particle image merged with the ray-marched image and laid
// over the background, held in the destination (1) or in the texture on
// unit 2 (2).
#include "shaders/Rendering/Includes/types_raymarch.glinc"

#ifndef MERGE_OVER_BACKGROUND
#define MERGE_OVER_BACKGROUND 0
#endif

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 1) uniform sampler2D particles_image;
#if MERGE_OVER_BACKGROUND
// Each pixel reads its background and writes its result in place. Declared
// in the format of the texture bound (the render targets' by default).
#ifndef FORMAT_OF_DESTINATION
#define FORMAT_OF_DESTINATION rgba32f
#endif
layout(binding = 0, FORMAT_OF_DESTINATION) uniform image2D destination;
#if MERGE_OVER_BACKGROUND == 2
layout(binding = 2) uniform sampler2D background_image;
#endif
uniform int first_row;
uniform int last_row;
#else
// Stored in the format of the texture bound: the render targets' RGBA32F or
// the export's RGBA16F.
layout(binding = 0) writeonly uniform image2D destination;
uniform int mode;
#endif

uniform bool alpha_blend;
uniform bool rendering_depth;
uniform bool sixpoint_white_background;

// The particle image `pp` merged with the ray-marched pixel `c`, the sign of
// c's alpha kept.
vec4 merged_with_raytracer(vec4 c, vec4 pp) {
    float sigma = (floatBitsToUint(c.a) & 0x80000000u) != 0u ? -1.0 : 1.0;
    float a = abs(c.a);
    if (sixpoint_white_background) {
        a = a + (1.0 - a) * pp.a;
        if (a == 0.0) {
            c.rgb = vec3(1.0);
            a = 1.0;
        } else {
            c.rgb = max(c.rgb, vec3(0.0001)) / max(0.0001, a);
        }
    }
    vec4 result;
    result.rgb = rendering_depth ? max(pp.rgb, c.rgb) : pp.rgb + c.rgb;
    result.a = sigma * (a + (1.0 - a) * pp.a);
    return result;
}

// The merged pixel `c` laid over the background `background`.
vec4 over_background(vec4 c, vec4 background) { return vec4(background.rgb * (1.0 - abs(c.a)) + c.rgb, c.a); }

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
#if MERGE_OVER_BACKGROUND
    pixel.y += first_row;
    if (pixel.y >= last_row) return;
#endif
    if (any(greaterThanEqual(pixel, imageSize(destination)))) return;
    vec4 c = texelFetch(source_image, pixel, 0);
    vec4 pp = texelFetch(particles_image, pixel, 0);
#if MERGE_OVER_BACKGROUND == 2
    imageStore(destination, pixel, over_background(merged_with_raytracer(c, pp), texelFetch(background_image, pixel, 0)));
#elif MERGE_OVER_BACKGROUND
    imageStore(destination, pixel, over_background(merged_with_raytracer(c, pp), imageLoad(destination, pixel)));
#else
    imageStore(destination, pixel, mode == 0 ? merged_with_raytracer(c, pp) : over_background(c, pp));
#endif
}
