#version 440 core
// Line integral convolution: the colour is averaged with Gaussian weights
// ("sigma", pixels) along the stream line of the flow map (unit 1) through
// the pixel, so it is smeared along the flow and kept sharp across it.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 1) uniform sampler2D flow_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float sigma;
uniform float cvsWidth;
uniform float cvsHeight;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec2 canvas = vec2(cvsWidth, cvsHeight);
    if (any(greaterThanEqual(p, ivec2(canvas))) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec3 rgb = flow_line_mean(source_image, flow_image, p, sigma, canvas).rgb;
    imageStore(destination, p, vec4(rgb, texelFetch(source_image, p, 0).a));
}
