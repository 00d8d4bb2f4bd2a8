#version 440 core
// Kuwahara filter over four overlapping square quadrants of side radius + 1
// around the pixel. Each quadrant's mean is weighted by its flatness; a
// higher "kuwahara_intensity" lets the flattest quadrant win more clearly
// (0 averages the four means), so edges stay sharp while areas flatten.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float kuwahara_intensity;
uniform float kuwahara_radius;
uniform float cvsWidth;
uniform float cvsHeight;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, ivec2(cvsWidth, cvsHeight))) || any(greaterThanEqual(p, imageSize(destination)))) return;
    ivec2 size = textureSize(source_image, 0);
    int r = clamp(int(kuwahara_radius + 0.5), 1, 32);
    const ivec2 corner[4] = ivec2[4](ivec2(-1, -1), ivec2(1, -1), ivec2(-1, 1), ivec2(1, 1));
    vec3 mean[4];
    float variance[4];
    for (int k = 0; k < 4; k++) {
        vec3 sum = vec3(0.0), sum2 = vec3(0.0);
        for (int j = 0; j <= r; j++) {
            for (int i = 0; i <= r; i++) {
                vec3 c = texelFetch(source_image, clamp(p + ivec2(i, j) * corner[k], ivec2(0), size - 1), 0).rgb;
                sum += c;
                sum2 += c * c;
            }
        }
        float n = float((r + 1) * (r + 1));
        mean[k] = sum / n;
        vec3 var = abs(sum2 / n - mean[k] * mean[k]);
        variance[k] = var.r + var.g + var.b;
    }
    float exponent = 4.0 * max(kuwahara_intensity, 0.0);
    vec4 o = vec4(0.0);
    int flattest = 0;
    for (int k = 0; k < 4; k++) {
        if (variance[k] < variance[flattest]) flattest = k;
        float w = exponent > 0.0 ? 1.0 / (1.0 + pow(255.0 * variance[k], exponent)) : 1.0;
        o += vec4(mean[k] * w, w);
    }
    vec3 result = o.w > 1e-20 ? o.rgb / o.w : mean[flattest];
    imageStore(destination, p, vec4(result, texelFetch(source_image, p, 0).a));
}
