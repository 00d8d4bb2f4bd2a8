#version 440 core
// Voxel histograms of the four simulated quantities: density, temperature,
// fuel and flames (the x, y, z, w channels of the volume), 100 bins each,
// laid out one quantity after the other in `bins`. A value v of channel c
// goes to bin max(floor(v / bin_size[c]), 0); values at or beyond the last
// bin, and values that are not numbers, are not counted. Each work group
// counts into a shared copy first and adds it to the buffer once.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D voxels;
layout(std430, binding = 0) buffer Bins { uint bins[400]; };

uniform ivec3 size;
uniform vec4 bin_size;

#define BINS 100
#define KINDS 4

shared uint group_bins[BINS * KINDS];

void main() {
    uint local = gl_LocalInvocationIndex;
    if (local < uint(BINS * KINDS)) group_bins[local] = 0u;
    barrier();

    ivec3 voxel = ivec3(gl_GlobalInvocationID);
    if (all(lessThan(voxel, size))) {
        vec4 value = texelFetch(voxels, voxel, 0);
        for (int c = 0; c < KINDS; c++) {
            float bin = floor(value[c] / bin_size[c]);
            // Not a number, or the division gave one: no bin.
            if (isnan(bin)) continue;
            bin = max(bin, 0.0);
            if (bin < float(BINS)) atomicAdd(group_bins[int(bin) + c * BINS], 1u);
        }
    }
    barrier();

    if (local < uint(BINS * KINDS)) {
        uint count = group_bins[local];
        if (count != 0u) atomicAdd(bins[local], count);
    }
}
