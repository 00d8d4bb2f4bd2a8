#version 440 core
// The final image of the ray-march: bloom mix, exposure, tonemapping,
// contrast, brightness, saturation and vibrance, then gamma.
//   c = source.rgb + bloom_intensity * mean of the six bloom levels
//   c = c * exposure
//   c = tonemap(c, hdr_tonemapping_mode) (Common/color_correction.glinc)
//   c = (c - 0.5) * (1 + contrast) + 0.5 + brightness
//   c = mix(luminance, c, 1 + saturation), vibrance likewise, weighted by
//       how grey the colour is
//   c = max(c, 0)^(1 / real_gamma) when real_gamma > 0
// Alpha is the source's. A program specialized for the frame's settings is
// given the tonemapper as POSTPROCESS_TONEMAP and POSTPROCESS_BLOOM 0 when
// the bloom is off, so that the other tonemappers' code and the bloom's
// drop out of it; the general program reads the uniforms.
//
// POSTPROCESS_SECONDARY 1 runs the secondary post-process's steps
// (postprocess_secondary.glinc, with the SECONDARY_ defines of that pass) on
// the result in the same pass, where nothing between the two reads another
// pixel.
#include "shaders/Common/math.glinc"
#include "shaders/Common/color_correction.glinc"
#ifndef POSTPROCESS_SECONDARY
#define POSTPROCESS_SECONDARY 0
#endif
#if POSTPROCESS_SECONDARY
#define SECONDARY_GRADIENTS_BINDING 7
#include "shaders/Rendering/Includes/postprocess_secondary.glinc"
#endif

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// Loaded texel by texel (cheaper than a fetch), declared in the format of
// the texture bound (the render targets' by default).
#ifndef FORMAT_OF_SOURCE
#define FORMAT_OF_SOURCE rgba32f
#endif
layout(binding = 1, FORMAT_OF_SOURCE) readonly uniform image2D source;
layout(binding = 1) uniform sampler2D bloom0;
layout(binding = 2) uniform sampler2D bloom1;
layout(binding = 3) uniform sampler2D bloom2;
layout(binding = 4) uniform sampler2D bloom3;
layout(binding = 5) uniform sampler2D bloom4;
layout(binding = 6) uniform sampler2D bloom5;
// Stored in the format of the texture bound: the render targets' RGBA32F or
// the export's RGBA16F.
layout(binding = 0) writeonly uniform image2D destination;

uniform int hdr_tonemapping_mode;
uniform float exposure;
uniform float real_gamma;
uniform float color_vibrance;
uniform float bloom_intensity;
uniform float brightness;
uniform float contrast;
uniform float saturation;
uniform vec2 image_size;
uniform vec2 camera_pixel_offset;   // where in its pixel the camera ray went: the bloom is read there

#ifndef POSTPROCESS_BLOOM
#define POSTPROCESS_BLOOM 1
#endif
#ifdef POSTPROCESS_TONEMAP
#define TONEMAP_MODE POSTPROCESS_TONEMAP
#else
#define TONEMAP_MODE hdr_tonemapping_mode
#endif

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(destination)))) return;
    vec4 src = imageLoad(source, pixel);
    vec3 c = src.rgb;
    if (POSTPROCESS_BLOOM != 0 && bloom_intensity > 0.0) {
        vec2 uv = (vec2(pixel) + camera_pixel_offset) / max(image_size, vec2(1.0));
        vec3 b = textureLod(bloom0, uv, 0.0).rgb + textureLod(bloom1, uv, 0.0).rgb + textureLod(bloom2, uv, 0.0).rgb +
                 textureLod(bloom3, uv, 0.0).rgb + textureLod(bloom4, uv, 0.0).rgb + textureLod(bloom5, uv, 0.0).rgb;
        c += bloom_intensity * b / 6.0;
    }
    c *= exposure;
    c = tonemap(c, TONEMAP_MODE);
    c = (c - 0.5) * (1.0 + contrast) + 0.5 + brightness;
    float l = luminance(c);
    c = mix(vec3(l), c, 1.0 + saturation);
    float grey = 1.0 - saturate(max3(c) - min3(c));
    c = mix(vec3(luminance(c)), c, 1.0 + color_vibrance * grey);
    c = max(c, vec3(0.0));
    if (real_gamma > 0.0) c = pow(c, vec3(1.0 / real_gamma));
#if POSTPROCESS_SECONDARY
    imageStore(destination, pixel, secondary_steps(vec4(c, src.a), pixel, pixel, imageSize(destination)));
#else
    imageStore(destination, pixel, vec4(c, src.a));
#endif
}
