#version 440 core
// Vorticity confinement (Fedkiw, Stam and Jensen): adds the force
// eps h (N x w), N the unit gradient of the vorticity magnitude and h one
// voxel, which spins up existing vortices that numerical dissipation would
// damp. In velocity units per voxel the vorticity w already is the rate per
// second over 100, so the step adds dt eps (N x w). The amplification eps is
// the vorticity setting times the weighted sum of the local speed,
// temperature and smoke terms and the constant term; a second term does the
// same with the coarse velocity's vorticity for large-scale swirls. Each
// invocation updates a 2 x 2 x 2 block of cells, in place.
#include "shaders/Common/math.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D vorticity_in;       // Velocity slot 1
layout(binding = 1) uniform sampler3D velocity_in;        // Velocity slot 0
layout(binding = 2) uniform sampler3D volume_in;          // Advection
layout(binding = 3) uniform sampler3D large_vorticity_in; // Velocity_Coarse slot 1
layout(binding = 4) uniform sampler3D coarse_velocity_in;
layout(binding = 0) writeonly uniform image3D velocity_out;
// The fine vorticity and the velocity again, read texel by texel through
// images (cheaper than texel fetches on the software rasteriser).
layout(rgba16f, binding = 1) readonly uniform image3D vorticity_texels;
layout(rgba16f, binding = 2) readonly uniform image3D velocity_texels;

uniform float vorticity;
uniform float vorticity_velocity;
uniform float vorticity_temperature;
uniform float vorticity_smoke;
uniform float vorticity_constant;
uniform vec2 vorticity_temperature_thresholds;
uniform vec2 vorticity_smoke_thresholds;
uniform float large_vorticity;
uniform float vorticity_ramp;
uniform float u_dt;
uniform ivec3 size;

// LARGE_VORTICITY 0: the program of a scene without the large-scale
// confinement (large_vorticity 0), which leaves its code out.
#ifndef LARGE_VORTICITY
#define LARGE_VORTICITY 1
#endif
// CONFINEMENT_VOLUME 0: the program of a scene whose temperature and smoke
// weights are 0 (vorticity_temperature, vorticity_smoke), which leaves the
// volume's read and their terms out.
#ifndef CONFINEMENT_VOLUME
#define CONFINEMENT_VOLUME 1
#endif

vec3 confinement(sampler3D field, ivec3 c, ivec3 n) {
    vec4 w = texelFetch(field, c, 0);
    ivec3 lo = max(c - 1, ivec3(0));
    ivec3 hi = min(c + 1, n - 1);
    vec3 grad = vec3(texelFetch(field, ivec3(hi.x, c.y, c.z), 0).w - texelFetch(field, ivec3(lo.x, c.y, c.z), 0).w,
                     texelFetch(field, ivec3(c.x, hi.y, c.z), 0).w - texelFetch(field, ivec3(c.x, lo.y, c.z), 0).w,
                     texelFetch(field, ivec3(c.x, c.y, hi.z), 0).w - texelFetch(field, ivec3(c.x, c.y, lo.z), 0).w);
    float g = length(grad);
    if (g < 1e-12) return vec3(0.0);
    return cross(grad / g, w.xyz);
}

// The confinement of the fine field for the eight cells of a block at once:
// a cell's face neighbours inside the block are the block's own cells, so the
// block reads its 8 cells and the 24 cells beside its faces, 32 texels where
// cell by cell it would read 56. Coordinates are clamped to the grid the way
// confinement() clamps its neighbours, so the values (and the sums) are the
// same.
float block_w(ivec3 block, ivec3 o) { return imageLoad(vorticity_texels, clamp(block + o, ivec3(0), size - 1)).w; }

void block_confinement(ivec3 block, out vec3 force[8]) {
    vec4 w[8];
    for (int k = 0; k < 8; k++)
        w[k] = imageLoad(vorticity_texels, clamp(block + ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1), ivec3(0), size - 1));
    // The neighbours across each face: side[a][s][j], axis a, s 0 below the
    // block and 1 above it, j the cell of the face (its two other axes).
    float side[3][2][4];
    for (int a = 0; a < 3; a++)
        for (int s = 0; s < 2; s++)
            for (int j = 0; j < 4; j++) {
                ivec3 o;
                o[a] = s == 0 ? -1 : 2;
                o[(a + 1) % 3] = j & 1;
                o[(a + 2) % 3] = (j >> 1) & 1;
                side[a][s][j] = block_w(block, o);
            }
    for (int k = 0; k < 8; k++) {
        ivec3 b = ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        vec3 grad;
        for (int a = 0; a < 3; a++) {
            int j = b[(a + 1) % 3] + 2 * b[(a + 2) % 3];
            int other = k ^ (1 << a);
            // Below the cell: the block's cell beside it, or the face's
            // neighbour; above it likewise.
            float lo = b[a] == 1 ? w[other].w : side[a][0][j];
            float hi = b[a] == 0 ? w[other].w : side[a][1][j];
            grad[a] = hi - lo;
        }
        float g = length(grad);
        force[k] = g < 1e-12 ? vec3(0.0) : cross(grad / g, w[k].xyz);
    }
}

float speed_factor(float speed) {
    float f = speed * vorticity_ramp;
    return isnan(f) || isinf(f) ? 1.0 : saturate(f);
}

void main() {
    ivec3 block = 2 * ivec3(gl_GlobalInvocationID);
    ivec3 coarse_size = textureSize(large_vorticity_in, 0);
    vec3 fine[8];
    if (vorticity > 0.0) block_confinement(block, fine);
    for (int k = 0; k < 8; k++) {
        ivec3 cell = block + ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        if (any(greaterThanEqual(cell, size))) continue;
        vec4 v = imageLoad(velocity_texels, cell);
        float terms = vorticity_velocity * speed_factor(length(v.xyz));
#if CONFINEMENT_VOLUME
        vec4 volume = texelFetch(volume_in, cell, 0);
        terms += vorticity_temperature *
                 remap01(volume.y, vorticity_temperature_thresholds.x, vorticity_temperature_thresholds.y);
        terms += vorticity_smoke * remap01(volume.x, vorticity_smoke_thresholds.x, vorticity_smoke_thresholds.y);
#endif
        float strength = vorticity * (terms + vorticity_constant);
        vec3 force = vorticity > 0.0 ? strength * fine[k] : vec3(0.0);
#if LARGE_VORTICITY
        if (large_vorticity > 0.0) {
            ivec3 c = clamp(cell * coarse_size / max(size, ivec3(1)), ivec3(0), coarse_size - 1);
            force += large_vorticity * confinement(large_vorticity_in, c, coarse_size);
        }
#endif
        v.xyz += u_dt * force;
        imageStore(velocity_out, cell, nearest_half(v));
    }
}
