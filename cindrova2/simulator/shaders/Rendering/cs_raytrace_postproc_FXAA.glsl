#version 440 core
// Anti-aliasing of the shape edges: with FXAA on (viewport setting, export
// setting or forced), pixels on a luminance edge are blended with their
// neighbours across the edge; everything else is copied unchanged. A
// program specialized for the frame is given FXAA_ACTIVE 0 when none of the
// three is on, so that the edge test drops out of the copy.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform bool enable_fxaa;
uniform bool enable_fxaa_export;
uniform bool force_fxaa_always;
uniform float upscale;   // image pixels per pixel of the shapes' edges: the neighbours are that far apart

#ifndef FXAA_ACTIVE
#define FXAA_ACTIVE 1
#endif

vec4 at(ivec2 p) { return texelFetch(source, clamp(p, ivec2(0), textureSize(source, 0) - 1), 0); }

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(destination)))) return;
    vec4 m = at(pixel);
    if (FXAA_ACTIVE == 0 || !(enable_fxaa || enable_fxaa_export || force_fxaa_always)) {
        imageStore(destination, pixel, m);
        return;
    }
    int r = max(int(round(upscale)), 1);
    vec4 n = at(pixel + ivec2(0, r)), s = at(pixel - ivec2(0, r));
    vec4 e = at(pixel + ivec2(r, 0)), w = at(pixel - ivec2(r, 0));
    float lm = luminance(m.rgb), ln = luminance(n.rgb), ls = luminance(s.rgb);
    float le = luminance(e.rgb), lw = luminance(w.rgb);
    float hi = max(lm, max(max(ln, ls), max(le, lw)));
    float lo = min(lm, min(min(ln, ls), min(le, lw)));
    if (hi - lo < max(0.0312, 0.125 * hi)) {
        imageStore(destination, pixel, m);
        return;
    }
    bool horizontal = abs(ln + ls - 2.0 * lm) >= abs(le + lw - 2.0 * lm);
    vec4 across = horizontal ? 0.5 * (n + s) : 0.5 * (e + w);
    imageStore(destination, pixel, mix(m, across, 0.5));
}
