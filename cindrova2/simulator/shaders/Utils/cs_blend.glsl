#version 440 core
// target = (1 - blend) * A + blend * B. The target may be A itself: each
// invocation reads and writes only its own texel.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume_a;
layout(binding = 1) uniform sampler3D volume_b;
layout(binding = 0) writeonly uniform image3D target;

uniform float blend;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 size = imageSize(target);
    if (any(greaterThanEqual(cell, size))) return;
    // The sources are sampled at the target's cell centres, so a source of
    // another size is resampled rather than cropped.
    vec3 uvw = (vec3(cell) + 0.5) / vec3(size);
    vec4 a = textureLod(volume_a, uvw, 0.0);
    vec4 b = textureLod(volume_b, uvw, 0.0);
    imageStore(target, cell, mix(a, b, blend));
}
