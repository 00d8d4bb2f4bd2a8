#version 440 core
// One dilation step of an encoded vector image (vector as 0.5 + 0.5 x value,
// coverage in alpha): pixels near the edge of the covered area take the
// coverage-weighted mean of their window.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
// Stored in the format of the texture bound: the render targets' RGBA32F or
// the export's RGBA16F.
layout(binding = 0) writeonly uniform image2D destination;

uniform float outerBlurRadius;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination)))) return;
    ivec2 size = textureSize(source_image, 0);
    int r = int(3.0 * outerBlurRadius + 0.5);
    vec4 sum = vec4(0.0);
    float count = 0.0;
    float total = 0.0;
    for (int dj = -r; dj <= r; dj++) {
        for (int di = -r; di <= r; di++) {
            ivec2 q = clamp(p + ivec2(di, dj), ivec2(1), size - 1);
            vec4 s = decode_signed_vector(texelFetch(source_image, q, 0));
            float weight = s.w;
            count += weight;
            total += 1.0;
            sum += s * weight;
        }
    }
    vec4 own = decode_signed_vector(texelFetch(source_image, p, 0));
    vec4 result;
    if (count > 0.0) {
        float f = count / total;
        result = mix(own, sum / count, 1.0 - f * f * f * f);
        result.w = pow(f, 0.25);
    } else {
        result = vec4(own.xyz, 0.0);
    }
    imageStore(destination, p, encode_signed_vector(result));
}
