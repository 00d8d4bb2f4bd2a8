#version 440 core
// The preview of a masking modulation's noise: a grey slice of the noise
// in [0, 1]. The ten parameters: p0 seed, p1 octaves, p2 lacunarity, p3
// gain, p4 amplitude, p5 bias, p6 speed, p7 size (the noise period in
// view heights / 4), p8 the modulation's index.
#include "shaders/Common/math.glinc"
#include "shaders/Common/library_noise.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(rgba8, binding = 0) writeonly uniform image2D target;

uniform float time_in_seconds;
uniform int width;
uniform int height;
uniform float p0, p1, p2, p3, p4, p5, p6, p7, p8, p9;

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    if (pixel.x >= width || pixel.y >= height) return;
    vec3 q = noise_view_position(pixel, height, 4.0 / max(p7, 1e-3), p8 * 17.0, time_in_seconds, p6);
    float n = noise_fbm(q, int(p1), p2, p3, uint(p0));
    float value = saturate(0.5 + 0.5 * (p5 + p4 * n));
    imageStore(target, pixel, vec4(vec3(value), 1.0));
}
