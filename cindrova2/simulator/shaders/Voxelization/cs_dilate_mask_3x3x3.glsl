#version 440 core
// Grows a tile mask by one tile: a tile is marked when any tile of its 3^3
// neighbourhood is (outside the mask counts as unmarked).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D tile_mask;
layout(r8, binding = 0) writeonly uniform image3D dilated;

uniform vec3 isize;   // the size of one tile in texture coordinates

void main() {
    ivec3 t = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(t, imageSize(dilated)))) return;
    float m = 0.0;
    for (int z = -1; z <= 1; z++)
        for (int y = -1; y <= 1; y++)
            for (int x = -1; x <= 1; x++)
                m = max(m, textureLod(tile_mask, (vec3(t + ivec3(x, y, z)) + 0.5) * isize, 0.0).r);
    imageStore(dilated, t, vec4(m > 0.0 ? 1.0 : 0.0));
}
