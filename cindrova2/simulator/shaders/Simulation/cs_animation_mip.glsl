#version 440 core
// One mip level of a model's distance and velocity volume (xyz velocity, w
// signed distance): each voxel of the half-size target takes, of the 2x2x2
// source voxels below it, the nearest distance (the level stays a
// conservative bound of the surface) and that voxel's velocity.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D source;
layout(rgba16f, binding = 0) writeonly uniform image3D target;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 size = imageSize(target);
    if (any(greaterThanEqual(cell, size))) return;
    ivec3 last = textureSize(source, 0) - 1;
    vec4 best = vec4(0.0, 0.0, 0.0, 3.0e38);
    for (int i = 0; i < 8; i++) {
        vec4 s = texelFetch(source, min(2 * cell + ivec3(i & 1, (i >> 1) & 1, i >> 2), last), 0);
        if (s.w < best.w) best = s;
    }
    // Distances are in source voxels: half as many target voxels.
    imageStore(target, cell, vec4(best.xyz, 0.5 * best.w));
}
