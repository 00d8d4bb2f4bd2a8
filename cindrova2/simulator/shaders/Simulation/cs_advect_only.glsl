#version 440 core
// Semi-Lagrangian advection of the velocity and of the four volume channels.
// Each cell traces its centre back along the velocity over one time step and
// takes the value found there. The trace is integrated with one Euler step
// (first order), the midpoint rule (second order) or classical Runge-Kutta
// (fourth order); values are interpolated trilinearly or with a Catmull-Rom
// tricubic kernel, optionally limited. The upscaled variant advects only the
// finer volume, with the velocity of the base grid.
#include "shaders/Common/constants.glinc"
#include "shaders/Simulation/Includes/advect_only.glinc"

#define VOXEL_CUBIC (COOL_COMPILE_TIME_CONSTANT0 == 1)
#define VELOCITY_CUBIC (COOL_COMPILE_TIME_CONSTANT1 == 1)
#define ACCURACY COOL_COMPILE_TIME_CONSTANT2
#define UPSCALE (COOL_COMPILE_TIME_CONSTANT3 == 1)

#include "shaders/Common/math.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D velocity_in;
layout(binding = 1) uniform sampler3D volume_in;
layout(binding = 0) writeonly uniform image3D velocity_out;
layout(binding = 1) writeonly uniform image3D volume_out;

uniform ivec3 u_num_velocity_voxels;
uniform ivec3 u_num_voxel_voxels;
uniform vec3 u_dt_scaled;                 // velocity -> displacement in texture space per step
uniform vec3 u_advection_offset_scaled;   // displacement of the whole domain, texture space
uniform bool u_colored_smoke_mode;        // the colour weighted by the density (advect_only.glinc)
uniform bool u_limit_voxels;
uniform bool u_limit_velocity;

// The pass of the second- and fourth-order traces with the cubic velocity
// on the grid runs in two dispatches where the host asks for them (the
// program compiled again with one of these defines):
// ADVECT_SHARED_STENCIL takes the velocity at the trace's later points and at
// the source from the texels of the midpoint's stencil, which are theirs too
// wherever the points lie between the same texel centres (the velocity keeps
// its sign along each axis over the step, and the step stays under a
// voxel): a third of the texel fetches of the second-order trace, 129 of 321
// of the fourth-order one. Each cell where some point has a stencil of its
// own is listed, and
// ADVECT_LISTED_CELLS then runs the general code over the listed cells only.
// The fields are those of the general program. (The software rasteriser runs
// both sides of a branch for every invocation, so the general code for the
// few cells cannot sit in the same program.)
//
// Where the host asks for it, the first of those dispatches runs over the
// grid's tiles of 8^3 cells in two lists, made on the device before it:
// ADVECT_OCCUPANCY marks each block of 4^3 cells of the volume that holds a
// value other than 0 (one invocation a block), and ADVECT_TILES lists each
// tile as occupied when some block within 4 cells of it is marked, as empty
// otherwise (one invocation a tile). ADVECT_OCCUPIED_TILES then runs the
// shared-stencil pass over the occupied tiles, one work group a tile, and
// ADVECT_EMPTY_TILES over the empty ones without the volume's sample: a
// source stencil within 4 cells of an empty tile has only texels of 0, and
// the sample there is 0. A cell whose stencil reaches further is listed for
// the general code with the others. The host may run either list in pieces
// of tiles (each cell reads only the step's inputs and stores only itself:
// the same fields).
#ifndef ADVECT_SHARED_STENCIL
#define ADVECT_SHARED_STENCIL 0
#endif
#ifndef ADVECT_LISTED_CELLS
#define ADVECT_LISTED_CELLS 0
#endif
#ifndef ADVECT_OCCUPANCY
#define ADVECT_OCCUPANCY 0
#endif
#ifndef ADVECT_TILES
#define ADVECT_TILES 0
#endif
#ifndef ADVECT_OCCUPIED_TILES
#define ADVECT_OCCUPIED_TILES 0
#endif
#ifndef ADVECT_EMPTY_TILES
#define ADVECT_EMPTY_TILES 0
#endif
#if ADVECT_SHARED_STENCIL && !(VELOCITY_CUBIC && ACCURACY >= 1 && !UPSCALE)
#error "the shared stencil is the second- and fourth-order traces' with the cubic velocity on the grid"
#endif
#if (ADVECT_OCCUPIED_TILES || ADVECT_EMPTY_TILES) && !ADVECT_SHARED_STENCIL
#error "the tiles' lists are the shared-stencil pass's"
#endif
#if ADVECT_SHARED_STENCIL
// The velocity's texels, the same as `velocity_in`'s: the rasteriser loads
// a texel from an image at about half the cost of a texel fetch from a
// sampler.
layout(binding = 2, rgba16f) readonly uniform image3D velocity_texels;
#if VOXEL_CUBIC && !ADVECT_EMPTY_TILES
// The volume's texels, the same as `volume_in`'s.
layout(binding = 3, rgba16f) readonly uniform image3D volume_texels;
#endif
#endif
#if ADVECT_SHARED_STENCIL || ADVECT_LISTED_CELLS
// The dispatch arguments of the second pass (work groups of 512 cells), the
// count of listed cells and their linear indices.
layout(std430, binding = 0) buffer Listed_Cells {
    uint listed_groups[3];
    uint listed_count;
    uint listed_cells[];
};
#endif
#if ADVECT_OCCUPANCY || ADVECT_TILES || ADVECT_OCCUPIED_TILES || ADVECT_EMPTY_TILES
#define VOLUME_TILES_PIECES_BINDING 2
#include "shaders/Simulation/Includes/volume_tiles.glinc"
#endif

vec4 velocity_at(vec3 uvw, bool limit) {
#if VELOCITY_CUBIC
    return sample_cubic(velocity_in, uvw, limit);
#else
    return sample_linear(velocity_in, uvw);
#endif
}

// The texture-space displacement over one step of a particle at uvw.
vec3 displacement(vec3 uvw) { return velocity_at(uvw, true).xyz * u_dt_scaled + u_advection_offset_scaled; }

// On the velocity's own grid the trace starts at a voxel centre, where
// every interpolation (the limited one included) gives the voxel's own
// velocity.
vec3 trace_back(ivec3 cell, vec3 uvw) {
#if UPSCALE
    vec3 k1 = displacement(uvw);
#else
    vec3 k1 = texelFetch(velocity_in, cell, 0).xyz * u_dt_scaled + u_advection_offset_scaled;
#endif
#if ACCURACY == 0
    return uvw - k1;
#elif ACCURACY == 1
    return uvw - displacement(uvw - 0.5 * k1);
#else
    vec3 k2 = displacement(uvw - 0.5 * k1);
    vec3 k3 = displacement(uvw - 0.5 * k2);
    vec3 k4 = displacement(uvw - k3);
    return uvw - (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
#endif
}

#if ADVECT_SHARED_STENCIL
// The source of the cell, its stencil and the velocity found there, every
// sample of the trace taken from the midpoint's texels; false where some
// sample's stencil has other texels (the velocity is then not the source's).
bool trace_and_sample_velocity(ivec3 cell, vec3 uvw, ivec3 size, out vec3 source, out Catmull_Rom_Taps at_source,
                               out vec4 velocity) {
    vec3 k1 = imageLoad(velocity_texels, cell).xyz * u_dt_scaled + u_advection_offset_scaled;
    Catmull_Rom_Taps taps = catmull_rom_taps(size, uvw - 0.5 * k1);
    CATMULL_ROM_LOAD(velocity_texels, taps)
    vec4 lo = CATMULL_ROM_LO, hi = CATMULL_ROM_HI;
    vec3 k2 = catmull_rom_limited(CATMULL_ROM_SUM(taps), lo, hi, true, taps.edge).xyz * u_dt_scaled +
              u_advection_offset_scaled;
#if ACCURACY == 1
    source = uvw - k2;
    bool same = true;
#else
    Catmull_Rom_Taps at = catmull_rom_taps(size, uvw - 0.5 * k2);
    bool same = catmull_rom_same_texels(taps, at);
    vec3 k3 = catmull_rom_limited(CATMULL_ROM_SUM(at), lo, hi, true, at.edge).xyz * u_dt_scaled +
              u_advection_offset_scaled;
    at = catmull_rom_taps(size, uvw - k3);
    same = same && catmull_rom_same_texels(taps, at);
    vec3 k4 = catmull_rom_limited(CATMULL_ROM_SUM(at), lo, hi, true, at.edge).xyz * u_dt_scaled +
              u_advection_offset_scaled;
    source = uvw - (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
#endif
    at_source = catmull_rom_taps(size, source);
    velocity = catmull_rom_limited(CATMULL_ROM_SUM(at_source), lo, hi, u_limit_velocity, at_source.edge);
    return same && catmull_rom_same_texels(taps, at_source);
}
#endif

void main() {
#if UPSCALE
    ivec3 size = u_num_voxel_voxels;
#else
    ivec3 size = u_num_velocity_voxels;
#endif
#if ADVECT_OCCUPANCY
    mark_blocks(size);
#elif ADVECT_TILES
    list_tiles(size, 1);   // the blocks within 4 cells
#else
#if ADVECT_OCCUPIED_TILES || ADVECT_EMPTY_TILES
    ivec3 tile_origin = listed_tile_origin(size, ADVECT_OCCUPIED_TILES != 0);
    ivec3 cell = tile_origin + ivec3(gl_LocalInvocationID);
#elif ADVECT_LISTED_CELLS
    uint listed = LINEAR_WORKGROUP_INDEX() * 512u + gl_LocalInvocationIndex;
    if (listed >= listed_count) return;
    uint index = listed_cells[listed];
    ivec3 cell = ivec3(index % uint(size.x), index / uint(size.x) % uint(size.y), index / uint(size.x * size.y));
#else
    ivec3 cell = ivec3(gl_GlobalInvocationID);
#endif
    if (any(greaterThanEqual(cell, size))) return;
    vec3 uvw = (vec3(cell) + 0.5) / vec3(size);
#if ADVECT_SHARED_STENCIL
    vec3 source;
    Catmull_Rom_Taps at_source;
    vec4 velocity;
    bool general = !trace_and_sample_velocity(cell, uvw, size, source, at_source, velocity);
#if ADVECT_EMPTY_TILES
    // The stencil of the cubic sample, and so the linear one's, within 4
    // cells of the tile.
    general = general || any(lessThan(at_source.base, tile_origin - 3)) ||
              any(greaterThan(at_source.base, tile_origin + 9));
#endif
    if (general) {
        // A work group of 512 listed cells, up to the driver's limit along x,
        // then rows along y (sized by atomicMax: the same in any order).
        uint slot = atomicAdd(listed_count, 1u);
        if (slot % 512u == 0u) {
            uint g = slot / 512u;
            atomicMax(listed_groups[0], min(g + 1u, MAX_WORK_GROUPS_PER_AXIS));
            atomicMax(listed_groups[1], g / MAX_WORK_GROUPS_PER_AXIS + 1u);
        }
        listed_cells[slot] = uint((cell.z * size.y + cell.y) * size.x + cell.x);
    }
#if ADVECT_EMPTY_TILES
    vec4 volume = vec4(0.0);
#elif VOXEL_CUBIC
    // The volume has the velocity's grid: the source's stencil serves it.
    CATMULL_ROM_LOAD(volume_texels, at_source)
    CATMULL_ROM_SMOKE_AMOUNT(at_source, u_limit_voxels, u_colored_smoke_mode, volume)
#else
    vec4 volume = sample_linear_amount(volume_in, source, u_colored_smoke_mode);
#endif
#else
    vec3 source = trace_back(cell, uvw);
#if VOXEL_CUBIC && VELOCITY_CUBIC && !UPSCALE
    // Both volumes have the grid's size: one pass over the texels serves both.
    vec4 volume, velocity;
    sample_cubic_pair(volume_in, velocity_in, source, u_limit_voxels, u_limit_velocity, u_colored_smoke_mode, volume,
                      velocity);
#elif VOXEL_CUBIC
    vec4 volume = sample_cubic_amount(volume_in, source, u_limit_voxels, u_colored_smoke_mode);
#else
    vec4 volume = sample_linear_amount(volume_in, source, u_colored_smoke_mode);
#endif
#endif
    // The channels are amounts: the cubic sample stays within its stencil's
    // range, and no value below zero is stored.
    imageStore(volume_out, cell, nearest_half(max(volume, vec4(0.0))));
#if !UPSCALE
    // Air that flows in through the open domain box comes from ambient air
    // at rest: a sample point beyond the box fades to no velocity within one
    // voxel (clamping at the edge instead would let an inflow keep its speed
    // and grow by the pressure gradient step after step).
    vec3 beyond = max(-source, source - 1.0) * vec3(size);
    float ambient = clamp(1.0 - max(max(beyond.x, beyond.y), max(beyond.z, 0.0)), 0.0, 1.0);
#if !(VOXEL_CUBIC && VELOCITY_CUBIC) && !ADVECT_SHARED_STENCIL
    vec4 velocity = velocity_at(source, u_limit_velocity);
#endif
    imageStore(velocity_out, cell, nearest_half(velocity * ambient));
#endif
#endif
}
