#version 440 core
// The secondary post-process: pixelisation (pixel_size > 1 repeats the
// block's first pixel), dithering before quantisation, RGB quantisation to
// quantization_RGB levels, the vignette (intensity times a smooth ramp from
// vignette_offset % to (offset + width) % of the half diagonal), and the
// alpha reset of images with a sky.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float tonemap_dithering;
uniform int quantization_RGB;
uniform int pixel_size;
uniform float quantization_dithering;
uniform int vignette_width;
uniform int vignette_offset;
uniform float vignette_roundness;
uniform float vignette_intensity;
uniform bool reset_alpha;

float hash(ivec2 p) { return fract(sin(dot(vec2(p), vec2(12.9898, 78.233))) * 43758.5453); }

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(destination);
    if (any(greaterThanEqual(pixel, size))) return;
    ivec2 from = pixel_size > 1 ? (pixel / pixel_size) * pixel_size : pixel;
    vec4 c = texelFetch(source, clamp(from, ivec2(0), textureSize(source, 0) - 1), 0);
    float noise = hash(from) - 0.5;
    c.rgb += noise * tonemap_dithering / 255.0;
    if (quantization_RGB > 1) {
        float levels = float(quantization_RGB - 1);
        c.rgb = floor(saturate(c.rgb) * levels + 0.5 + noise * quantization_dithering) / levels;
    }
    if (vignette_intensity > 0.0) {
        vec2 d = (vec2(pixel) + 0.5) / vec2(size) * 2.0 - 1.0;
        float r = pow(pow(abs(d.x), 2.0 + vignette_roundness) + pow(abs(d.y), 2.0 + vignette_roundness),
                      1.0 / (2.0 + vignette_roundness)) / sqrt(2.0);
        float a = float(vignette_offset) * 0.01;
        float b = float(vignette_offset + max(vignette_width, 0)) * 0.01;
        c.rgb *= 1.0 - vignette_intensity * smoothstep(a, max(b, a + 1e-4), r);
    }
    if (reset_alpha) c.a = 1.0;
    imageStore(destination, pixel, c);
}
