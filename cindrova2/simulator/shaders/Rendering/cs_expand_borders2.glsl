#version 440 core
// Smoothing of an encoded vector image with a separable smoothstep window;
// the result is fully covered (alpha 1).
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
// Stored in the format of the texture bound: the render targets' RGBA32F or
// the export's RGBA16F.
layout(binding = 0) writeonly uniform image2D destination;

uniform float innerBlurRadius;

float window(int e) {
    float t = clamp(1.0 - abs(float(e)) / (3.0 * innerBlurRadius + 1.0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination)))) return;
    ivec2 size = textureSize(source_image, 0);
    int r = int(3.0 * innerBlurRadius + 0.5);
    vec4 sum = vec4(0.0);
    float count = 0.0;
    for (int dj = -r; dj <= r; dj++) {
        for (int di = -r; di <= r; di++) {
            ivec2 q = p + ivec2(di, dj);
            // Window positions outside the image are left out.
            if (any(lessThan(q, ivec2(0))) || any(greaterThanEqual(q, size))) continue;
            float weight = window(di) * window(dj);
            count += weight;
            sum += decode_signed_vector(texelFetch(source_image, q, 0)) * weight;
        }
    }
    vec4 result = count > 0.0 ? sum / count : vec4(0.0);
    result.w = 1.0;
    imageStore(destination, p, encode_signed_vector(result));
}
