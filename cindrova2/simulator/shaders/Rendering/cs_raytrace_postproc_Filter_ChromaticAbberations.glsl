#version 440 core
// Radial chromatic aberration: the image is resampled "chromatic_abb_iterations"
// times at scales about the centre from 1 − D to 1 + D (D = 0.1 ×
// "chromatic_abb_distort") and the samples are spread over a spectrum, red at
// the smallest scale, green at 1 and blue at the largest. With three
// iterations red reads the image scaled by 1 − D, green unscaled and blue
// scaled by 1 + D; each channel's weights sum to one.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float chromatic_abb_distort;
uniform int chromatic_abb_iterations;
uniform float cvsWidth;
uniform float cvsHeight;

const float MAX_SHIFT = 0.1;

vec3 spectrum(float t) {
    return vec3(max(0.0, 1.0 - 2.0 * t), 1.0 - abs(2.0 * t - 1.0), max(0.0, 2.0 * t - 1.0));
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec2 canvas = vec2(cvsWidth, cvsHeight);
    if (any(greaterThanEqual(p, ivec2(canvas))) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec2 tex_size = vec2(textureSize(source_image, 0));
    vec2 centre = 0.5 * canvas;
    vec2 offset = vec2(p) + 0.5 - centre;
    float D = MAX_SHIFT * chromatic_abb_distort;
    int n = clamp(chromatic_abb_iterations, 1, 256);
    vec3 sum = vec3(0.0), weight = vec3(0.0);
    float alpha = 0.0;
    for (int i = 0; i < n; i++) {
        float t = n == 1 ? 0.5 : float(i) / float(n - 1);
        vec3 w = spectrum(t);
        vec2 q = centre + offset * (1.0 + D * (2.0 * t - 1.0));
        vec4 c = textureLod(source_image, q / tex_size, 0.0);
        sum += c.rgb * w;
        weight += w;
        alpha += c.a;
    }
    // A channel that no sample reached (fewer than two iterations) keeps its own value.
    vec3 own = textureLod(source_image, (vec2(p) + 0.5) / tex_size, 0.0).rgb;
    vec3 rgb = mix(own, sum / max(weight, vec3(1e-6)), step(vec3(1e-6), weight));
    imageStore(destination, p, vec4(rgb, alpha / float(n)));
}
