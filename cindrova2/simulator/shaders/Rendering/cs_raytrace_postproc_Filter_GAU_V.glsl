#version 440 core
// One vertical pass of a separable Gaussian blur with standard deviation
// "sigma" (pixels). The weights are normalised, so a constant image stays
// constant and the sum of an impulse away from the border is kept; a sigma of
// zero copies. Samples beyond the border repeat the edge texel.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float sigma;
uniform bool force_alpha_one;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(source_image, 0);
    if (any(greaterThanEqual(p, min(size, imageSize(destination))))) return;
    const ivec2 axis = ivec2(0, 1);
    vec4 result;
    if (sigma <= 0.0) {
        result = texelFetch(source_image, p, 0);
    } else {
        int radius = int(ceil(3.0 * sigma));
        float k = -0.5 / (sigma * sigma);
        vec4 sum = vec4(0.0);
        float total = 0.0;
        for (int i = -radius; i <= radius; i++) {
            float w = exp(k * float(i * i));
            sum += w * texelFetch(source_image, clamp(p + i * axis, ivec2(0), size - 1), 0);
            total += w;
        }
        result = sum / total;
    }
    if (force_alpha_one) result.a = 1.0;
    imageStore(destination, p, result);
}
