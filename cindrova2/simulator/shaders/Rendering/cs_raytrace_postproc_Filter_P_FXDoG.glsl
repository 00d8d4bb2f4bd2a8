#version 440 core
// First pass of the extended flow difference of Gaussians: across the flow
// the luminance (scale 0 to 255) is filtered with the sharpened difference
// (1 + p) × G(sigma) − p × G(k × sigma). Stored in x.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 1) uniform sampler2D flow_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float sigma;
uniform float k;
uniform float p;
uniform float cvsWidth;
uniform float cvsHeight;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, ivec2(cvsWidth, cvsHeight))) || any(greaterThanEqual(pixel, imageSize(destination))))
        return;
    vec2 g = cross_flow_gaussians(source_image, flow_image, pixel, sigma, max(k, 0.0) * sigma, 255.0);
    imageStore(destination, pixel, vec4((1.0 + p) * g.x - p * g.y, 0.0, 0.0, 1.0));
}
