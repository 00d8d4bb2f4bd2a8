#version 440 core
// The preview of a Force: Noise: a slice of its vector field (noise times
// amplitude plus bias) as colour, 0.5 + 0.5 × the vector in red, green and
// blue. The ten parameters: p0 seed, p1 octaves, p2 lacunarity, p3 gain, p4
// amplitude, p5..p7 bias x, y, z, p8 animation speed, p9 scale.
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
    vec3 q = noise_view_position(pixel, height, 4.0, 0.0, time_in_seconds, p8);
    vec3 v = p4 * noise_fbm_vector(q, int(p1), p2, p3, uint(p0)) + vec3(p5, p6, p7);
    float m = max(max3(abs(v)), 1.0);
    imageStore(target, pixel, vec4(saturate(0.5 + 0.5 * v / m), 1.0));
}
