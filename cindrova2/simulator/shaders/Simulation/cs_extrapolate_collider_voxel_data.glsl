#version 440 core
// Before advection, the volume inside colliders is filled from the fluid
// next to them, so that sample points near a wall do not blend in the empty
// (or stale) content of solid cells. A collision code of 0 marks a solid
// cell; cells of any other code keep their value. The result is scaled by
// the fudge factor (1 extrapolates fully, 0 leaves solid cells empty). On
// the upscaled volume the collision grid is read at the base resolution.
#include "shaders/Common/math.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume_in;
layout(binding = 1) uniform usampler3D collision;
layout(binding = 2) uniform usampler3D workgroup_mask;
layout(binding = 0) writeonly uniform image3D volume_out;

uniform int u_upscale;
uniform float u_fudge;

bool solid(ivec3 cell) {
    ivec3 base = cell / max(u_upscale, 1);
    ivec3 size = textureSize(collision, 0);
    if (any(lessThan(base, ivec3(0))) || any(greaterThanEqual(base, size))) return false;
    return texelFetch(collision, base, 0).r == 0u;
}

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 size = textureSize(volume_in, 0);
    if (any(greaterThanEqual(cell, size))) return;
    vec4 value = texelFetch(volume_in, cell, 0);
    if (solid(cell)) {
        const ivec3 offsets[6] = ivec3[6](ivec3(1, 0, 0), ivec3(-1, 0, 0), ivec3(0, 1, 0), ivec3(0, -1, 0),
                                          ivec3(0, 0, 1), ivec3(0, 0, -1));
        vec4 sum = vec4(0.0);
        float count = 0.0;
        for (int i = 0; i < 6; i++) {
            ivec3 n = cell + offsets[i];
            if (any(lessThan(n, ivec3(0))) || any(greaterThanEqual(n, size)) || solid(n)) continue;
            sum += texelFetch(volume_in, n, 0);
            count += 1.0;
        }
        value = count > 0.0 ? clamp(u_fudge, 0.0, 1.0) * sum / count : vec4(0.0);
    }
    imageStore(volume_out, cell, nearest_half(value));
}
