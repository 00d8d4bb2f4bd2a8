#version 440 core
// Hourglass filter: removes a share of the checkerboard mode, sign
// (-1)^(x+y+z), that central differences cannot see, from each 2x2x2 block
// of the velocity (ping-pong). The strength arrives as a fraction (the
// set-up turns the percentage into one); 1 removes it all.
#include "shaders/Common/math.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D velocity_texture;
layout(rgba16f, binding = 0) writeonly uniform image3D velocity_out;

uniform float hourglass_filter_strength;
uniform ivec3 size;

void main() {
    ivec3 base = ivec3(gl_GlobalInvocationID) * 2;
    if (any(greaterThanEqual(base, size))) return;
    vec4 v[8];
    vec3 mode = vec3(0.0);
    bool whole = all(lessThan(base + 1, size));
    for (int i = 0; i < 8; i++) {
        ivec3 cell = min(base + ivec3(i & 1, (i >> 1) & 1, i >> 2), size - 1);
        v[i] = texelFetch(velocity_texture, cell, 0);
        float sign = (((i & 1) + ((i >> 1) & 1) + (i >> 2)) & 1) == 0 ? 1.0 : -1.0;
        mode += sign * v[i].xyz;
    }
    float s = whole ? clamp(hourglass_filter_strength, 0.0, 1.0) : 0.0;
    mode *= s / 8.0;
    for (int i = 0; i < 8; i++) {
        ivec3 cell = base + ivec3(i & 1, (i >> 1) & 1, i >> 2);
        if (any(greaterThanEqual(cell, size))) continue;
        float sign = (((i & 1) + ((i >> 1) & 1) + (i >> 2)) & 1) == 0 ? 1.0 : -1.0;
        imageStore(velocity_out, cell, nearest_half(vec4(v[i].xyz - sign * mode, v[i].w)));
    }
}
