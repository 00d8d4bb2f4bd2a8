#version 440 core
// First pass of the flow-based difference of Gaussians: across the flow (along
// the gradient, perpendicular to the tangent of unit 1) the luminance is
// filtered with G(sigma_e) − tau × G(sigma_r). Stored in x, on a
// luminance scale of 0 to 100.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 1) uniform sampler2D flow_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float sigma_e;
uniform float sigma_r;
uniform float tau;
uniform float cvsWidth;
uniform float cvsHeight;

float gauss(float x, float s) { return s > 0.0 ? exp(-0.5 * x * x / (s * s)) / s : (x == 0.0 ? 1.0 : 0.0); }

float luminance(vec2 x, vec2 size) {
    return 100.0 * dot(textureLod(source_image, x / size, 0.0).rgb, vec3(0.2126, 0.7152, 0.0722));
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, ivec2(cvsWidth, cvsHeight))) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec2 size = vec2(textureSize(source_image, 0));
    vec2 t = texelFetch(flow_image, p, 0).xy;
    vec2 n = vec2(t.y, -t.x);
    vec2 x = vec2(p) + 0.5;
    float half_width = min(ceil(2.0 * max(sigma_e, sigma_r)), 32.0);
    vec2 sum = vec2(0.0), norm = vec2(0.0);
    for (float d = -half_width; d <= half_width; d += 1.0) {
        float L = luminance(x + d * n, size);
        vec2 k = vec2(gauss(d, sigma_e), gauss(d, sigma_r));
        sum += k * L;
        norm += k;
    }
    sum /= max(norm, vec2(1e-6));
    imageStore(destination, p, vec4(sum.x - tau * sum.y, 0.0, 0.0, 1.0));
}
