#version 440 core
// target = (1 - blend) * A + blend * B. The target may be A itself: each
// invocation reads and writes only its own texel.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume_a;
layout(binding = 1) uniform sampler3D volume_b;
layout(binding = 0) writeonly uniform image3D target;

uniform float blend;

// A source of the target's size gives the cell's own texel (the target may be
// that source: a filtered sample at the centre would take its neighbours,
// which other invocations store into, by weights the hardware rounds); one of
// another size is resampled at the target's cell centres rather than cropped.
vec4 source_at(sampler3D source, ivec3 cell, ivec3 size) {
    if (textureSize(source, 0) == size) return texelFetch(source, cell, 0);
    return textureLod(source, (vec3(cell) + 0.5) / vec3(size), 0.0);
}

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 size = imageSize(target);
    if (any(greaterThanEqual(cell, size))) return;
    imageStore(target, cell, mix(source_at(volume_a, cell, size), source_at(volume_b, cell, size), blend));
}
