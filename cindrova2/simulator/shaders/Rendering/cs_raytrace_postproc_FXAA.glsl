#version 440 core
// Anti-aliasing of the shape edges: with FXAA on (viewport setting, export
// setting or forced), pixels on a luminance edge are blended with their
// neighbours across the edge; everything else is copied unchanged. A
// program specialized for the frame is given FXAA_ACTIVE 0 when none of the
// three is on, so that the edge test drops out of the copy.
//
// FXAA_SECONDARY 1 runs the secondary post-process's steps
// (postprocess_secondary.glinc, with the SECONDARY_ defines of that pass) on
// each pixel's result in the same pass, where no stylisation filter lies
// between the two and the secondary pass reads each pixel alone.
#include "shaders/Common/math.glinc"
#ifndef FXAA_SECONDARY
#define FXAA_SECONDARY 0
#endif
#if FXAA_SECONDARY
#define SECONDARY_GRADIENTS_BINDING 3
#include "shaders/Rendering/Includes/postprocess_secondary.glinc"
#endif

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

// The source is read texel by texel: through an image, which the rasteriser
// loads at about half the cost of a texel fetch.
// Declared in the format of the texture bound (the render targets' by default).
#ifndef FORMAT_OF_SOURCE
#define FORMAT_OF_SOURCE rgba32f
#endif
layout(binding = 1, FORMAT_OF_SOURCE) readonly uniform image2D source;
// Stored in the format of the texture bound: the render targets' RGBA32F or
// the export's RGBA16F.
layout(binding = 0) writeonly uniform image2D destination;

uniform bool enable_fxaa;
uniform bool enable_fxaa_export;
uniform bool force_fxaa_always;
uniform float upscale;   // image pixels per pixel of the shapes' edges: the neighbours are that far apart

#ifndef FXAA_ACTIVE
#define FXAA_ACTIVE 1
#endif

vec4 at(ivec2 p) { return imageLoad(source, clamp(p, ivec2(0), imageSize(source) - 1)); }

// One store a pixel, of the blend or of the pixel itself: the rasteriser
// runs every branch, and a store (with the secondary steps) in each would
// cost each pixel all of them.
void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, imageSize(destination)))) return;
    vec4 m = at(pixel);
    vec4 c = m;
    if (FXAA_ACTIVE != 0 && (enable_fxaa || enable_fxaa_export || force_fxaa_always)) {
        int r = max(int(round(upscale)), 1);
        vec4 n = at(pixel + ivec2(0, r)), s = at(pixel - ivec2(0, r));
        vec4 e = at(pixel + ivec2(r, 0)), w = at(pixel - ivec2(r, 0));
        float lm = luminance(m.rgb), ln = luminance(n.rgb), ls = luminance(s.rgb);
        float le = luminance(e.rgb), lw = luminance(w.rgb);
        float hi = max(lm, max(max(ln, ls), max(le, lw)));
        float lo = min(lm, min(min(ln, ls), min(le, lw)));
        bool horizontal = abs(ln + ls - 2.0 * lm) >= abs(le + lw - 2.0 * lm);
        vec4 across = horizontal ? 0.5 * (n + s) : 0.5 * (e + w);
        if (!(hi - lo < max(0.0312, 0.125 * hi))) c = mix(m, across, 0.5);
    }
#if FXAA_SECONDARY
    c = secondary_steps(c, pixel, pixel, imageSize(destination));
#endif
    imageStore(destination, pixel, c);
}
