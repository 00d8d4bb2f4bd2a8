#version 440 core
// The secondary post-process, in this order:
//   pixelisation (rendering style Pixelized: each pixel_size block takes its
//     first pixel);
//   tonemap dithering (a noise of tonemap_dithering / 255);
//   quantisation to quantization_RGB levels per channel, then of hue,
//     saturation and value to their own level counts (64 or more levels
//     leave a component as it is), offset by the dither_type threshold times
//     quantization_dithering;
//   the vignette (intensity times a ramp of vignette_width pixels that ends
//     vignette_offset pixels outside the border, corners rounded by
//     vignette_roundness);
//   the colour remap: the grey level looked up in the post-process colour
//     ramp, or the nearest of the ramp's 16 palette colours, dithered by
//     remap_dither_type;
//   the alpha reset of images with a sky.
// A program specialized for the frame's settings (specialize_program) is
// told which steps they leave off, so that their code drops out of it:
// SECONDARY_PIXELIZED 0, SECONDARY_QUANTIZE 0 (no RGB, hue, saturation or
// value levels), SECONDARY_VIGNETTE 0, and SECONDARY_REMAP_STYLE n (the
// remap style); the general program reads the uniforms.
#include "shaders/Common/math.glinc"
#include "shaders/Common/color_spaces.glinc"
#include "shaders/Common/dither.glinc"
#include "shaders/Common/gradients.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source;
layout(binding = 1) uniform sampler1DArray gradients;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float tonemap_dithering;
uniform int rendering_style;
uniform int quantization_RGB;
uniform int pixel_size;
uniform int dither_type;
uniform float quantization_dithering;
uniform int quantization_Hue;
uniform int quantization_Value;
uniform int quantization_Saturation;
uniform int vignette_width;
uniform int vignette_offset;
uniform float vignette_roundness;
uniform float vignette_intensity;
uniform float remap_ramp;
uniform int remap_style;
uniform bool remap_weight_channels;
uniform float remap_dither_intensity;
uniform int remap_dither_type;
uniform int remap_dither_size;
uniform bool reset_alpha;

#ifndef SECONDARY_PIXELIZED
#define SECONDARY_PIXELIZED 1
#endif
#ifndef SECONDARY_QUANTIZE
#define SECONDARY_QUANTIZE 1
#endif
#ifndef SECONDARY_VIGNETTE
#define SECONDARY_VIGNETTE 1
#endif
#ifdef SECONDARY_REMAP_STYLE
#define REMAP_STYLE SECONDARY_REMAP_STYLE
#else
#define REMAP_STYLE remap_style
#endif

// Fewer levels than this quantise; this many or more leave the value alone.
#define QUANTIZATION_OFF 64
#define PALETTE_SIZE 16

float hash(ivec2 p) { return fract(sin(dot(vec2(p), vec2(12.9898, 78.233))) * 43758.5453); }

float quantize(float v, int levels, float offset) {
    if (levels <= 0 || levels >= QUANTIZATION_OFF) return v;
    if (levels == 1) return 0.0;
    float steps = float(levels - 1);
    return clamp(floor(saturate(v) * steps + 0.5 + offset), 0.0, steps) / steps;
}

vec3 nearest_palette_color(vec3 c, vec3 weights) {
    vec3 best = gradient_at(gradients, GRADIENT_ROW_REMAP, 0.0).rgb;
    float best_d = 1e30;
    for (int k = 0; k < PALETTE_SIZE; k++) {
        vec3 p = gradient_at(gradients, GRADIENT_ROW_REMAP, float(k) / float(PALETTE_SIZE - 1)).rgb;
        vec3 d = (c - p) * weights;
        float dd = dot(d, d);
        if (dd < best_d) {
            best_d = dd;
            best = p;
        }
    }
    return best;
}

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (any(greaterThanEqual(pixel, size))) return;
    ivec2 from = SECONDARY_PIXELIZED != 0 && rendering_style == RENDERING_STYLE_PIXELIZED && pixel_size > 1
                     ? (pixel / pixel_size) * pixel_size
                     : pixel;
    vec4 c = texelFetch(source, clamp(from, ivec2(0), textureSize(source, 0) - 1), 0);
    c.rgb += (hash(from) - 0.5) * tonemap_dithering / 255.0;

#if SECONDARY_QUANTIZE != 0
    float offset = (dither_threshold(dither_type, from) - 0.5) * quantization_dithering;
    c.r = quantize(c.r, quantization_RGB, offset);
    c.g = quantize(c.g, quantization_RGB, offset);
    c.b = quantize(c.b, quantization_RGB, offset);
    bool hsv = (quantization_Hue > 0 && quantization_Hue < QUANTIZATION_OFF) ||
               (quantization_Saturation > 0 && quantization_Saturation < QUANTIZATION_OFF) ||
               (quantization_Value > 0 && quantization_Value < QUANTIZATION_OFF);
    if (hsv) {
        vec3 h = rgb_to_hsv(saturate(c.rgb));
        // Hue is a circle: its levels are spread over one turn.
        if (quantization_Hue > 0 && quantization_Hue < QUANTIZATION_OFF)
            h.x = fract(floor(h.x * float(quantization_Hue) + 0.5 + offset) / float(quantization_Hue));
        h.y = quantize(h.y, quantization_Saturation, offset);
        h.z = quantize(h.z, quantization_Value, offset);
        c.rgb = hsv_to_rgb(h);
    }
#endif

    if (SECONDARY_VIGNETTE != 0 && vignette_intensity > 0.0) {
        vec2 half_size = 0.5 * vec2(size);
        vec2 inner = max(half_size + float(vignette_offset) - float(max(vignette_width, 0)), vec2(0.0));
        vec2 outside = max(abs(vec2(pixel) + 0.5 - half_size) - inner, vec2(0.0));
        float e = 2.0 + max(vignette_roundness, 0.0) * 4.0;
        float r = pow(pow(outside.x, e) + pow(outside.y, e), 1.0 / e);
        c.rgb *= 1.0 - vignette_intensity * smoothstep(0.0, float(max(vignette_width, 1)), r);
    }

    if (REMAP_STYLE != COLOR_REMAP_STYLE_NONE) {
        vec3 weights = remap_weight_channels ? vec3(0.2126, 0.7152, 0.0722) : vec3(1.0 / 3.0);
        float d = (remap_dither_threshold(remap_dither_type, pixel, remap_dither_size) - 0.5) * remap_dither_intensity;
        if (REMAP_STYLE == COLOR_REMAP_STYLE_GREYSCALE_TO_COLORRAMP) {
            float grey = dot(saturate(c.rgb), weights) / dot(weights, vec3(1.0));
            grey = pow(saturate(grey + d / 255.0), max(remap_ramp, 1e-3));
            c.rgb = gradient_at(gradients, GRADIENT_ROW_REMAP, grey).rgb;
        } else if (REMAP_STYLE == COLOR_REMAP_STYLE_USE_AS_PALETTE) {
            c.rgb = nearest_palette_color(saturate(c.rgb + d / float(PALETTE_SIZE - 1)),
                                          remap_weight_channels ? sqrt(weights) : vec3(1.0));
        }
    }
    if (reset_alpha) c.a = 1.0;
    imageStore(destination, pixel, c);
}
