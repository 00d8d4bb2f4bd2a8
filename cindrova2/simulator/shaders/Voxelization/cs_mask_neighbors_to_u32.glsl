#version 440 core
// The neighbour mask of a tile mask: for every tile, one bit for each marked
// tile of its 3^3 neighbourhood. The source is either a normalised tile mask
// (unit 0, marked where above 0) or an integer block mask (unit 1, marked
// where not 0), chosen by `integer_source`: one sampler type cannot read both.
#include "shaders/Common/reduction.glinc"

layout(local_size_x = 4, local_size_y = 32, local_size_z = 1) in;

layout(binding = 0) uniform sampler3D source_mask;
layout(binding = 1) uniform usampler3D source_mask_uint;
layout(r32ui, binding = 0) writeonly uniform uimage3D neighbour_masks;

uniform ivec3 size;
uniform int integer_source;

bool marked(ivec3 t) {
    if (!inside_box(t, size)) return false;
    if (integer_source != 0) return texelFetch(source_mask_uint, t, 0).r != 0u;
    return texelFetch(source_mask, t, 0).r > 0.0;
}

void main() {
    ivec3 t = ivec3(gl_GlobalInvocationID);
    if (!inside_box(t, size)) return;
    uint bits = 0u;
    for (int z = -1; z <= 1; z++)
        for (int y = -1; y <= 1; y++)
            for (int x = -1; x <= 1; x++)
                if (marked(t + ivec3(x, y, z))) bits |= neighbour_bit(ivec3(x, y, z));
    imageStore(neighbour_masks, t, uvec4(bits));
}
