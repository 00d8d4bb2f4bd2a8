#version 440 core
// Edge overlay: the image scaled by "edge_detect_base" with
// "edge_detect_color" added where an edge is found. Edges come from the
// luminance (colour styles) or the alpha (alpha styles, outer borders only),
// by Sobel or Frei-Chen operators; "edge_detect_ramp" scales the response.
// Styles: 0 Sobel colour, 1 Sobel alpha, 2 Frei-Chen colour, 3 Frei-Chen alpha.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform vec3 edge_detect_color;
uniform float edge_detect_ramp;
uniform int edge_detect_style;
uniform float edge_detect_base;
uniform float cvsWidth;
uniform float cvsHeight;

float value_at(ivec2 p, ivec2 size, bool use_alpha) {
    vec4 c = texelFetch(source_image, clamp(p, ivec2(0), size - 1), 0);
    return use_alpha ? clamp(c.a, 0.0, 1.0) : luminance(c.rgb);
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, ivec2(cvsWidth, cvsHeight))) || any(greaterThanEqual(p, imageSize(destination)))) return;
    ivec2 size = textureSize(source_image, 0);
    bool use_alpha = edge_detect_style == 1 || edge_detect_style == 3;
    float n[9];
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++) n[j * 3 + i] = value_at(p + ivec2(i - 1, j - 1), size, use_alpha);

    float strength;
    if (edge_detect_style >= 2) {
        // Frei-Chen: the share of the neighbourhood's energy in the four edge
        // masks of the orthogonal basis (a flat neighbourhood has none).
        const float s2 = 1.41421356;
        const float edge_masks[36] = float[36](
            1.0, s2, 1.0, 0.0, 0.0, 0.0, -1.0, -s2, -1.0,
            1.0, 0.0, -1.0, s2, 0.0, -s2, 1.0, 0.0, -1.0,
            0.0, -1.0, s2, 1.0, 0.0, -1.0, -s2, 1.0, 0.0,
            s2, -1.0, 0.0, -1.0, 0.0, 1.0, 0.0, 1.0, -s2);
        float edge = 0.0, total = 0.0;
        for (int k = 0; k < 4; k++) {
            float d = 0.0;
            for (int t = 0; t < 9; t++) d += edge_masks[k * 9 + t] * n[t];
            edge += d * d / 8.0;
        }
        for (int t = 0; t < 9; t++) total += n[t] * n[t];
        strength = total > 1e-12 ? sqrt(edge / total) : 0.0;
    } else {
        float gx = (n[2] + 2.0 * n[5] + n[8]) - (n[0] + 2.0 * n[3] + n[6]);
        float gy = (n[6] + 2.0 * n[7] + n[8]) - (n[0] + 2.0 * n[1] + n[2]);
        strength = sqrt(gx * gx + gy * gy) * 0.25;
    }
    float e = clamp(strength * edge_detect_ramp, 0.0, 1.0);
    vec4 own = texelFetch(source_image, p, 0);
    vec3 rgb = own.rgb * edge_detect_base + edge_detect_color * e;
    imageStore(destination, p, vec4(rgb, max(own.a, e)));
}
