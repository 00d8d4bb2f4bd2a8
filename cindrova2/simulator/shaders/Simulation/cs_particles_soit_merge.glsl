#version 440 core
// Mode 0 merges the particle image with the ray-marched image; mode 1 lays
// the merged image over the background held in the particle image.
#include "shaders/Rendering/Includes/types_raymarch.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 1) uniform sampler2D particles_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform int mode;
uniform bool alpha_blend;
uniform bool rendering_depth;
uniform bool sixpoint_white_background;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(destination)))) return;
    vec4 c = texelFetch(source_image, pixel, 0);
    vec4 pp = texelFetch(particles_image, pixel, 0);
    float sigma = (floatBitsToUint(c.a) & 0x80000000u) != 0u ? -1.0 : 1.0;
    float a = abs(c.a);
    vec4 result;
    if (mode == 0) {
        if (sixpoint_white_background) {
            a = a + (1.0 - a) * pp.a;
            if (a == 0.0) {
                c.rgb = vec3(1.0);
                a = 1.0;
            } else {
                c.rgb = max(c.rgb, vec3(0.0001)) / max(0.0001, a);
            }
        }
        result.rgb = rendering_depth ? max(pp.rgb, c.rgb) : pp.rgb + c.rgb;
        result.a = sigma * (a + (1.0 - a) * pp.a);
    } else {
        result = vec4(pp.rgb * (1.0 - a) + c.rgb, c.a);
    }
    imageStore(destination, pixel, result);
}
