#version 440 core
// The preview of a Shape: Noise: a slice of its field, white where the shape
// is (bias + amplitude × noise above 0), with a soft edge. The ten
// parameters: p0 seed, p1 octaves, p2 lacunarity, p3 gain, p4 amplitude,
// p5 bias, p6 animation speed, p7 scale. The view spans four noise units
// across its height.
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
    vec3 q = noise_view_position(pixel, height, 4.0, 0.0, time_in_seconds, p6);
    float n = noise_fbm(q, int(p1), p2, p3, uint(p0));
    float field = p5 + p4 * n;
    float shade = smoothstep(-0.05, 0.05, field);
    imageStore(target, pixel, vec4(vec3(shade), 1.0));
}
