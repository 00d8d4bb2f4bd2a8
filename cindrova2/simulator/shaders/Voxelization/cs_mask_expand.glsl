#version 440 core
// Grows a model's mask weights by one voxel (the largest weight of the 3^3
// neighbourhood) inside the tiles the grown tile mask marks, so that filtered
// reads at the surface see the whole weight; elsewhere the weights are
// copied. Every voxel is written: the target becomes the model's mask.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D model_mask;
layout(binding = 1) uniform sampler3D tile_mask;
layout(rgba8, binding = 0) writeonly uniform image3D expanded;

uniform vec3 isize;   // the size of one 8^3 tile in texture coordinates
uniform ivec3 size;

void main() {
    ivec3 p = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(p, size))) return;
    vec4 m = texelFetch(model_mask, p, 0);
    if (textureLod(tile_mask, (vec3(p / 8) + 0.5) * isize, 0.0).r > 0.0) {
        for (int z = -1; z <= 1; z++)
            for (int y = -1; y <= 1; y++)
                for (int x = -1; x <= 1; x++) {
                    ivec3 q = clamp(p + ivec3(x, y, z), ivec3(0), size - 1);
                    m = max(m, texelFetch(model_mask, q, 0));
                }
    }
    imageStore(expanded, p, m);
}
