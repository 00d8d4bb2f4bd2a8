#version 440 core
// The absolute difference of two volumes, texel for texel: |A - B|.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume_a;
layout(binding = 1) uniform sampler3D volume_b;
layout(binding = 0) writeonly uniform image3D target;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 size = imageSize(target);
    if (any(greaterThanEqual(cell, size))) return;
    vec3 uvw = (vec3(cell) + 0.5) / vec3(size);
    imageStore(target, cell, abs(textureLod(volume_a, uvw, 0.0) - textureLod(volume_b, uvw, 0.0)));
}
