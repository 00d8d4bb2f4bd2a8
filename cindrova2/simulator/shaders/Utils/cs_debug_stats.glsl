#version 440 core
// The debug panel's statistics of the simulated volume: fixed-point sums
// (24 fractional bits, two words each, low word first), sums of squares,
// maxima as order-preserving codes, the content bounds and 40-bin
// logarithmic histograms, into `global_uints` (333 words):
//   words 0..25    sums: smoke, temperature, fuel, flames, velocity xyz, curl xyz, speed, divergence, vorticity
//   words 26..39   sums of squares: smoke, temperature, fuel, flames, speed, divergence, vorticity
//   words 40..46   maxima of the same seven
//   words 47..52   bounds: minimum x, y, z (codes of the negated index), maximum x, y, z
//   words 53..332  7 × 40 histogram bins (bin of q: clamp(log2 q + 24, 0, 39))
// Temperature is counted in thousands of kelvin. Each work group covers a
// 16^3 block (the dispatch is over half the volume in groups of 8^3); each
// invocation handles 8 voxels. The group keeps its velocities and the
// one-voxel layer below the block as half floats in shared memory: (x, y)
// in one word and (z with the collision flag in its lowest mantissa bit)
// in half a word, 30,812 bytes with the partial results, within a 32 KiB
// limit.
#include "shaders/Common/math.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D voxel_sampler;
layout(binding = 1) uniform sampler3D velocity_sampler;
layout(binding = 2) uniform usampler3D collision_sampler;

layout(std430, binding = 0) buffer Stats { uint global_uints[]; };

#define SUMS 0
#define SQUARES 26
#define MAXIMA 40
#define BOUNDS 47
#define HISTOGRAMS 53
#define WORDS 333
#define SIDE 17
#define CELLS (SIDE * SIDE * SIDE)

shared uint partial[WORDS];
shared uint velocity_xy[CELLS];
shared uint velocity_z_flag[(CELLS + 1) / 2];

int block_index(ivec3 b) { return (b.z * SIDE + b.y) * SIDE + b.x; }

// The velocity and flag of block voxel b (0..16 per axis; 0 is the layer
// below the block).
vec4 block_velocity(ivec3 b) {
    int i = block_index(b);
    vec2 xy = unpackHalf2x16(velocity_xy[i]);
    uint word = velocity_z_flag[i >> 1] >> (16u * uint(i & 1));
    uint bits = word & 0xFFFFu;
    float z = unpackHalf2x16(bits & 0xFFFEu).x;
    return vec4(xy, z, float(bits & 1u));
}

uint pack_z_flag(float z, bool flag) { return (packHalf2x16(vec2(z, 0.0)) & 0xFFFEu) | (flag ? 1u : 0u); }

void load_pair(int k, ivec3 origin, ivec3 size) {
    uint zf = 0u;
    for (int h = 0; h < 2; h++) {
        int i = 2 * k + h;
        if (i >= CELLS) break;
        ivec3 b = ivec3(i % SIDE, (i / SIDE) % SIDE, i / (SIDE * SIDE));
        ivec3 g = origin + b - 1;
        bool below = any(equal(b, ivec3(0)));
        vec3 v = vec3(0.0);
        bool flag = true;
        if (all(greaterThanEqual(g, ivec3(0))) && all(lessThan(g, size))) {
            v = texelFetch(velocity_sampler, g, 0).xyz;
            if (!below) flag = (texelFetch(collision_sampler, g, 0).r & 1u) != 0u;
        }
        velocity_xy[i] = packHalf2x16(v.xy);
        zf |= pack_z_flag(v.z, flag) << (16u * uint(h));
    }
    velocity_z_flag[k] = zf;
}

int histogram_bin(float q) { return q > 0.0 ? int(clamp(log2(q) + 24.0, 0.0, 39.0)) : 0; }

void count(int quantity, float q) { atomicAdd(partial[HISTOGRAMS + 40 * quantity + histogram_bin(q)], 1u); }

void main() {
    uint lid = gl_LocalInvocationIndex;
    ivec3 origin = 16 * ivec3(gl_WorkGroupID);
    ivec3 size = textureSize(voxel_sampler, 0);
    for (uint w = lid; w < uint(WORDS); w += 512u) partial[w] = 0u;
    for (int k = int(lid); k < (CELLS + 1) / 2; k += 512) load_pair(k, origin, size);
    barrier();

    float sums[13];
    float squares[7];
    float maxima[7];
    for (int i = 0; i < 13; i++) sums[i] = 0.0;
    for (int i = 0; i < 7; i++) squares[i] = maxima[i] = 0.0;
    ivec3 lo = ivec3(10000000), hi = ivec3(-1);
    for (int n = 0; n < 8; n++) {
        ivec3 local = ivec3(gl_LocalInvocationID) + 8 * ivec3(n & 1, (n >> 1) & 1, n >> 2);
        ivec3 p = origin + local;
        // (The last groups of an extent that is no multiple of 16 reach past the grid.)
        if (any(greaterThanEqual(p, size))) continue;
        vec4 vox = texelFetch(voxel_sampler, p, 0);
        float q[4] = float[4](vox.x, vox.y / 1000.0, vox.z, vox.w);
        for (int c = 0; c < 4; c++) {
            sums[c] += q[c];
            squares[c] += q[c] * q[c];
            maxima[c] = max(maxima[c], q[c]);
            count(c, q[c]);
        }
        if (vox.x + vox.z + vox.w > 0.0) {
            lo = min(lo, p);
            hi = max(hi, p);
        }
        // Derivatives from the 2x2x2 voxels p + (a, b, c), a, b, c in {-1, 0}.
        ivec3 b = local + 1;
        mat3 jac = mat3(0.0);   // jac[axis] = d velocity / d axis
        for (int axis = 0; axis < 3; axis++) {
            vec3 plus = vec3(0.0), minus = vec3(0.0);
            for (int m = 0; m < 8; m++) {
                ivec3 o = -ivec3(m & 1, (m >> 1) & 1, m >> 2);
                vec3 v = block_velocity(b + o).xyz;
                if (o[axis] == 0) plus += v;
                else minus += v;
            }
            jac[axis] = (plus - minus) * 0.25;
        }
        vec4 here = block_velocity(b);
        vec3 velocity = here.xyz;
        float speed = length(velocity);
        float mask = here.w * (all(notEqual(p, ivec3(0))) ? 1.0 : 0.0);
        float divergence = mask * abs(jac[0].x + jac[1].y + jac[2].z);
        vec3 curl = mask * vec3(jac[1].z - jac[2].y, jac[2].x - jac[0].z, jac[0].y - jac[1].x);
        float vorticity = length(curl);
        for (int a = 0; a < 3; a++) {
            sums[4 + a] += velocity[a];
            sums[7 + a] += curl[a];
        }
        float r[3] = float[3](speed, divergence, vorticity);
        for (int k = 0; k < 3; k++) {
            sums[10 + k] += r[k];
            squares[4 + k] += r[k] * r[k];
            maxima[4 + k] = max(maxima[4 + k], r[k]);
            count(4 + k, r[k]);
        }
    }
    for (int i = 0; i < 13; i++) FIXED_POINT_ADD(partial, SUMS + 2 * i, sums[i]);
    for (int i = 0; i < 7; i++) {
        FIXED_POINT_ADD(partial, SQUARES + 2 * i, squares[i]);
        atomicMax(partial[MAXIMA + i], max_code(maxima[i]));
    }
    if (hi.x >= 0) {
        for (int a = 0; a < 3; a++) {
            atomicMax(partial[BOUNDS + a], max_code(-float(lo[a])));
            atomicMax(partial[BOUNDS + 3 + a], max_code(float(hi[a])));
        }
    }
    barrier();

    if (lid < 20u) {
        // A 64-bit two's-complement addition: the low word, its carry, the high word.
        uint low = partial[2u * lid], high = partial[2u * lid + 1u];
        uint old = atomicAdd(global_uints[2u * lid], low);
        atomicAdd(global_uints[2u * lid + 1u], high + (old + low < old ? 1u : 0u));
    }
    if (lid < 13u) atomicMax(global_uints[MAXIMA + lid], partial[MAXIMA + lid]);
    if (lid < 280u) atomicAdd(global_uints[HISTOGRAMS + lid], partial[HISTOGRAMS + lid]);
}
