#version 440 core
// Adds the swirl of every living vorticle to the velocity, in place: a
// rotation about the vorticle's axis with a Gaussian fall-off of its radius
// whose steepness is the force attenuation (`u_vorticles_ramp`: 1 the plain
// Gaussian, larger falls off faster, smaller reaches further), faded in and
// out over the first and last tenth of its life.
#include "shaders/Common/math.glinc"
#include "shaders/Common/vorticles.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D velocity_in;
layout(binding = 0) writeonly uniform image3D velocity_out;

uniform int u_vorticles_count;
uniform float u_vorticles_ramp;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, imageSize(velocity_out)))) return;
    vec4 v = texelFetch(velocity_in, cell, 0);
    vec3 p = vec3(cell) + 0.5;
    int count = min(u_vorticles_count, vorticles.length());
    for (int i = 0; i < count; i++) {
        Vorticle w = vorticles[i];
        if (w.state.w == 0.0) continue;
        float radius = w.position_size.w;
        vec3 d = p - w.position_size.xyz;
        float r2 = dot(d, d);
        // Beyond three standard deviations of the fall-off nothing is added.
        if (max(u_vorticles_ramp, 1e-3) * r2 > 9.0 * radius * radius) continue;
        float age = w.state.y > 0.0 ? w.state.x / w.state.y : 1.0;
        float fade = saturate(min(age, 1.0 - age) / 0.1);
        float falloff = exp(-max(u_vorticles_ramp, 0.0) * r2 / (2.0 * radius * radius));
        v.xyz += fade * falloff * w.axis_speed.w * cross(w.axis_speed.xyz, d) / radius;
    }
    imageStore(velocity_out, cell, nearest_half(v));
}
