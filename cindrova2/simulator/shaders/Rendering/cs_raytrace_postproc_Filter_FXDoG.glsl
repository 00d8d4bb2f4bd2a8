#version 440 core
// Second pass of the extended flow difference of Gaussians: the first pass's
// response (unit 0, x) is smoothed along the flow's stream line (unit 1) with
// G(sigma_m) and soft-thresholded: 1 at or above "epsilon", else
// 1 + tanh(phi × (u − epsilon)), giving dark strokes on white.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D response_image;
layout(binding = 1) uniform sampler2D flow_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float sigma_m;
uniform float phi;
uniform float epsilon;
uniform float cvsWidth;
uniform float cvsHeight;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec2 canvas = vec2(cvsWidth, cvsHeight);
    if (any(greaterThanEqual(p, ivec2(canvas))) || any(greaterThanEqual(p, imageSize(destination)))) return;
    float u = flow_line_mean(response_image, flow_image, p, sigma_m, canvas).x;
    float edge = u >= epsilon ? 1.0 : 1.0 + tanh(phi * (u - epsilon));
    imageStore(destination, p, vec4(vec3(edge), 1.0));
}
