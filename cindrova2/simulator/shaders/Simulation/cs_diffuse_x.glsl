#version 440 core
// One separable Gaussian pass along one axis (x here; the y and z programs
// include this file with their AXIS): every lane (velocity component or
// volume channel) has its own width, the radius is the program's constant.
// Beyond the grid the volume is mirrored (half-sample symmetric), which
// keeps the operator symmetric and so conserves the total of each channel.
//
// A volume's three passes may run over the grid's tiles of 8^3 cells in two
// lists made before them: DIFFUSE_OCCUPANCY marks the input's blocks that
// hold a value, DIFFUSE_TILES lists the tiles with a marked block within
// the radius of them along every axis; DIFFUSE_OCCUPIED_TILES then runs each
// of the three passes over those, one work group a tile, into an output
// that the host has cleared to 0, the value of every other cell (a clear
// costs far less than a dispatch that stores the 0). A pass's value at a cell comes
// from cells within the radius along its axis (a mirrored tap folds back
// nearer), so after the three passes a cell's value comes from input cells
// within the radius along every axis: in an empty tile every tap of every
// pass reads 0, and the sum of their products is 0.
#ifndef AXIS
#define AXIS 0
#endif
#define RADIUS COOL_COMPILE_TIME_CONSTANT0

#include "shaders/Common/math.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume_in;
layout(binding = 0) writeonly uniform image3D volume_out;
// The input again, read tap by tap through an image (the rasteriser serves
// an image load at about half the cost of a texel fetch).
layout(rgba16f, binding = 1) readonly uniform image3D volume_texels;
#define VOLUME_TILES_TEXEL(at) imageLoad(volume_texels, at)

uniform vec4 u_reciprocal_total_weight;
uniform vec4 u_negative_reciprocal_half_sigma_squared;
uniform int upper_bound;   // the extent along the axis

#if defined(DIFFUSE_OCCUPANCY) || defined(DIFFUSE_TILES) || defined(DIFFUSE_OCCUPIED_TILES)
#include "shaders/Simulation/Includes/volume_tiles.glinc"
#endif

// The index i mirrored into [0, n). i modulo the period without an integer
// division, which the rasteriser would run lane by lane: the float quotient
// of integers this small is within one of the true one, and the two
// corrections take the remainder into [0, period).
int mirrored(int i, int n) {
    int period = 2 * n;
    int m = i - int(floor(float(i) / float(period))) * period;
    m += m < 0 ? period : 0;
    m -= m >= period ? period : 0;
    return m < n ? m : period - 1 - m;
}

void main() {
#if defined(DIFFUSE_OCCUPANCY)
    mark_blocks(imageSize(volume_out));
}
#elif defined(DIFFUSE_TILES)
    list_tiles(imageSize(volume_out), (RADIUS + 3) / 4);
}
#else
#if defined(DIFFUSE_OCCUPIED_TILES)
    ivec3 cell = listed_tile_origin(imageSize(volume_out), true) + ivec3(gl_LocalInvocationID);
#else
    ivec3 cell = ivec3(gl_GlobalInvocationID);
#endif
    if (any(greaterThanEqual(cell, imageSize(volume_out)))) return;
    int n = max(upper_bound, 1);
    vec4 sum = vec4(0.0);
    for (int k = -RADIUS; k <= RADIUS; k++) {
        ivec3 at = cell;
        at[AXIS] = mirrored(cell[AXIS] + k, n);
        vec4 w = exp(float(k * k) * u_negative_reciprocal_half_sigma_squared) * u_reciprocal_total_weight;
        sum += w * imageLoad(volume_texels, at);
    }
    imageStore(volume_out, cell, nearest_half(sum));
}
#endif
