#version 440 core
// First pass of the extended flow difference of Gaussians: across the flow
// (along the gradient, perpendicular to the tangent of unit 1) the luminance,
// on a scale of 0 to 255, is filtered with the sharpened difference
// (1 + p) × G(sigma) − p × G(k × sigma). Stored in x.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 1) uniform sampler2D flow_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float sigma;
uniform float k;
uniform float p;
uniform float cvsWidth;
uniform float cvsHeight;

float gauss(float x, float s) { return s > 0.0 ? exp(-0.5 * x * x / (s * s)) : (x == 0.0 ? 1.0 : 0.0); }

float luminance(vec2 x, vec2 size) {
    return 255.0 * dot(textureLod(source_image, x / size, 0.0).rgb, vec3(0.2126, 0.7152, 0.0722));
}

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, ivec2(cvsWidth, cvsHeight))) || any(greaterThanEqual(pixel, imageSize(destination))))
        return;
    vec2 size = vec2(textureSize(source_image, 0));
    vec2 t = texelFetch(flow_image, pixel, 0).xy;
    vec2 n = vec2(t.y, -t.x);
    vec2 x = vec2(pixel) + 0.5;
    float s1 = max(sigma, 0.0), s2 = max(k, 0.0) * s1;
    float half_width = min(ceil(2.0 * max(s1, s2)), 32.0);
    vec2 sum = vec2(0.0), norm = vec2(0.0);
    for (float d = -half_width; d <= half_width; d += 1.0) {
        float L = luminance(x + d * n, size);
        vec2 w = vec2(gauss(d, s1), gauss(d, s2));
        sum += w * L;
        norm += w;
    }
    sum /= max(norm, vec2(1e-6));
    imageStore(destination, pixel, vec4((1.0 + p) * sum.x - p * sum.y, 0.0, 0.0, 1.0));
}
