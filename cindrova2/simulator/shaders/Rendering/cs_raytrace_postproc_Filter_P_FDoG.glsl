#version 440 core
// First pass of the flow-based difference of Gaussians: across the flow the
// luminance (scale 0 to 100) is filtered with G(sigma_e) − tau × G(sigma_r).
// Stored in x.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 1) uniform sampler2D flow_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float sigma_e;
uniform float sigma_r;
uniform float tau;
uniform float cvsWidth;
uniform float cvsHeight;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, ivec2(cvsWidth, cvsHeight))) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec2 g = cross_flow_gaussians(source_image, flow_image, p, sigma_e, sigma_r, 100.0);
    imageStore(destination, p, vec4(g.x - tau * g.y, 0.0, 0.0, 1.0));
}
