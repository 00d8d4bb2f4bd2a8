#version 440 core
// Applies a cached shadow volume to the light volume (in place): shadows of
// what does not move between frames (shapes, colliders, the ground) are
// kept as a transmittance per light channel in the cache and multiply the
// freshly lit volume, by `intensity` (0 leaves the light as it is).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D light_in;
layout(binding = 1) uniform sampler3D shadow_cache;
layout(rgba16f, binding = 0) writeonly uniform image3D light_out;

uniform float intensity;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 size = imageSize(light_out);
    if (any(greaterThanEqual(cell, size))) return;
    vec3 uvw = (vec3(cell) + 0.5) / vec3(size);
    vec4 light = texelFetch(light_in, cell, 0);
    vec4 cache = textureLod(shadow_cache, uvw, 0.0);
    vec3 transmittance = mix(vec3(1.0), clamp(cache.rgb, 0.0, 1.0), clamp(intensity, 0.0, 1.0));
    imageStore(light_out, cell, vec4(light.rgb * transmittance, light.a));
}
