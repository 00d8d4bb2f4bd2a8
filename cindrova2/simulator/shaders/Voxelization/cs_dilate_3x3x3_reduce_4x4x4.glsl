#version 440 core
// The combined collision tile mask of the models: the 2^3 occupancy of the
// models (at half the grid) is read at 4^3 cells (a filtered fetch at a cell
// centre averages its 2^3 texels), grown by one 4^3 cell and reduced to
// 8^3 tiles through shared memory.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D occupancy;
layout(r8, binding = 0) writeonly uniform image3D collision_tiles;

uniform vec3 isize;   // the size of one 4^3 cell in texture coordinates

shared uint touched[8][8][8];

void main() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    ivec3 l = ivec3(gl_LocalInvocationID);
    float m = 0.0;
    for (int z = -1; z <= 1; z++)
        for (int y = -1; y <= 1; y++)
            for (int x = -1; x <= 1; x++)
                m = max(m, textureLod(occupancy, (vec3(c + ivec3(x, y, z)) + 0.5) * isize, 0.0).r);
    touched[l.z][l.y][l.x] = m > 0.0 ? 1u : 0u;
    barrier();
    if (any(notEqual(l & 1, ivec3(0)))) return;
    uint any_touched = 0u;
    for (int k = 0; k < 8; k++) {
        ivec3 n = l + ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        any_touched |= touched[n.z][n.y][n.x];
    }
    ivec3 t = c / 2;
    if (all(lessThan(t, imageSize(collision_tiles)))) imageStore(collision_tiles, t, vec4(float(any_touched)));
}
