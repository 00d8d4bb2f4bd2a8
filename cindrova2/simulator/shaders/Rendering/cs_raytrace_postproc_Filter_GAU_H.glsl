#version 440 core
// One horizontal pass of a separable Gaussian blur with standard deviation
// "sigma" (pixels): a constant image stays constant and the sum of an
// impulse away from the border is kept; a sigma of zero copies.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float sigma;
uniform bool force_alpha_one;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, min(textureSize(source_image, 0), imageSize(destination))))) return;
    vec4 result = gaussian_1d(source_image, p, ivec2(1, 0), sigma);
    if (force_alpha_one) result.a = 1.0;
    imageStore(destination, p, result);
}
