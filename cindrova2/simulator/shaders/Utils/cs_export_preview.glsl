#version 440 core
// The export preview: the capture on texture unit 0, its channels chosen by
// "channels" (a negative index gives 0 for colour and 1 for alpha),
// composited over "bg_color" and stored opaque into image unit 0. The
// colour of a gamma-compressed capture is composited in linear light.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D capture;
layout(binding = 0, rgba16f) writeonly uniform image2D preview;

uniform ivec2 size;
uniform ivec4 channels;
uniform vec3 bg_color;
uniform bool is_gamma_compressed;
uniform bool straight_alpha;

float pick(vec4 v, int index, float fallback) {
    return index < 0 ? fallback : v[min(index, 3)];
}

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(pixel, size))) return;
    vec4 v = texelFetch(capture, pixel, 0);
    vec3 rgb = vec3(pick(v, channels.r, 0.0), pick(v, channels.g, 0.0), pick(v, channels.b, 0.0));
    float a = pick(v, channels.a, 1.0);
    vec3 bg = bg_color;
    if (is_gamma_compressed) rgb = pow(max(rgb, vec3(0.0)), vec3(2.2));
    vec3 c = straight_alpha ? bg * (1.0 - a) + rgb * a : bg * (1.0 - a) + rgb;
    if (is_gamma_compressed) c = pow(max(c, vec3(0.0)), vec3(1.0 / 2.2));
    imageStore(preview, pixel, vec4(c, 1.0));
}
