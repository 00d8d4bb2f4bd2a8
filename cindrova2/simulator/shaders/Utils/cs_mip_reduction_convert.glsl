#version 440 core
// The first level of the render mips, at half the grid resolution: the mean
// smoke density of each 2 x 2 x 2 block (alpha) and the light the block
// gives to the scattering term (rgb). Mode 1, before lighting, holds the
// flames' own light, less where the hottest flames are translucent; modes 2
// and 3, after lighting, add the smoke's lit part in the smoke's own colour
// (the ray-march's albedo: the shading's smoke colouring in combustion, the
// carried colour in coloured smoke). It also marks the blocks that hold anything, for the ray-march
// accelerator, and keeps the density apart (Mip0_Ext). In mode 1 the shapes
// that cast shadows (emitters and colliders with SHADOW_CASTER) raise the
// block's alpha to their coverage x shapes_shadowing_intensity, so that the
// lighting pass finds them as the difference from Mip0_Ext; with
// inject_occlusion the lit particles' occlusion is added the same way.
// MIP0_LISTED_TILES 1 runs a work group for each of the mip's tiles that
// the particles' injections listed (see particle_tiles.glinc): the pass
// with the particles' occlusion runs there, after the pass without it over
// the whole mip, since elsewhere the particles occlude nothing.
#define SHAPE_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0
#include "shaders/Common/math.glinc"
#include "shaders/Common/enums.glinc"
#include "shaders/Rendering/Includes/common.glinc"
#include "shaders/Common/volumetric_colors.glinc"
#include "shaders/Common/collider.glinc"
#include "shaders/Common/emitter.glinc"
#include "shaders/Common/library_SDF_DistanceOp.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume;
layout(binding = 1) uniform sampler3D shadow;
// With MIP0_EMITTED_KEPT 1 a pass after lighting (mode 2 or 3) follows the
// first pass (mode 1) of the same volume, whose colour, the flames' own
// light, is still in the first mip: each invocation loads its cell's
// instead of colouring the flames again, and then stores its own there.
#ifndef MIP0_EMITTED_KEPT
#define MIP0_EMITTED_KEPT 0
#endif
#if MIP0_EMITTED_KEPT
layout(binding = 0, rgba16f) uniform image3D mip0;
#else
layout(binding = 0, rgba16f) writeonly uniform image3D mip0;
#endif
layout(binding = 1, r8) writeonly uniform image3D mip0_adv;
layout(binding = 2, r16f) writeonly uniform image3D mip0_ext;

layout(binding = 2) uniform sampler1DArray gradients;
layout(binding = 3) uniform sampler3D model_sdf0;
layout(binding = 4) uniform sampler3D model_sdf1;
layout(binding = 5) uniform sampler3D model_sdf2;
layout(binding = 6) uniform sampler3D model_sdf3;
layout(binding = 7) uniform sampler3D model_mask0;
layout(binding = 8) uniform sampler3D model_mask1;
layout(binding = 9) uniform sampler3D model_mask2;
layout(binding = 10) uniform sampler3D model_mask3;

layout(std430, binding = 0) readonly buffer Emitter_Ops { Distance_Op emitter_ops[]; };
layout(std430, binding = 1) readonly buffer Collider_Ops { Distance_Op collider_ops[]; };
// The particles' shadow grid: the third plane of the accumulation buffer holds
// each voxel's particle occlusion in units of 1/65,536.
layout(std430, binding = 3) readonly buffer Accumulation { uint accumulation[]; };
#ifndef MIP0_LISTED_TILES
#define MIP0_LISTED_TILES 0
#endif
// MIP0_MARKS_KEPT 1: a pass after one over the same volume, which stored
// the marks and the density apart already, stores the first mip alone.
#ifndef MIP0_MARKS_KEPT
#define MIP0_MARKS_KEPT 0
#endif
#if MIP0_LISTED_TILES
#define PARTICLE_TILES_READONLY
#include "shaders/Simulation/Includes/particle_tiles.glinc"
#endif

#define SDF_STACK_DEPTH SHAPE_STACK_DEPTH
#define SDF_FETCH_OP(list, i) ((list) == 0 ? emitter_ops[i] : collider_ops[i])
#define SDF_MODEL_UVW(p) ((p) / vec3(max(textureSize(volume, 0), ivec3(1))))
#define SDF_MESH_THICKNESS_SLOT 0
#include "shaders/Common/library_SDF.glinc"

uniform int convert_mode;

// A program specialized for one pass is given its mode (MIP0_CONVERT_MODE),
// whether the shapes' shadows and the particles' occlusion go into it
// (MIP0_SHAPE_SHADOWS, MIP0_PARTICLE_OCCLUSION, 0 or 1) and whether the
// scene burns (MIP0_COMBUSTION), so that the code a pass does not run drops
// out of it; the general program reads the uniforms.
#ifdef MIP0_CONVERT_MODE
#define CONVERT_MODE MIP0_CONVERT_MODE
#else
#define CONVERT_MODE convert_mode
#endif
#ifdef MIP0_SHAPE_SHADOWS
#define SHAPE_SHADOWS (MIP0_SHAPE_SHADOWS != 0 && shapes_shadowing_intensity > 0.0)
#else
#define SHAPE_SHADOWS (shapes_shadowing_intensity > 0.0)
#endif
#ifdef MIP0_PARTICLE_OCCLUSION
#define PARTICLE_OCCLUSION (MIP0_PARTICLE_OCCLUSION != 0 && inject_occlusion)
#else
#define PARTICLE_OCCLUSION inject_occlusion
#endif
#ifdef MIP0_COMBUSTION
#define COMBUSTION (MIP0_COMBUSTION != 0)
#else
#define COMBUSTION (simulation_mode == SIMULATION_MODE_COMBUSTION)
#endif
uniform float flames_contribution_scattering;
uniform float direct_contribution_scattering;
uniform int lighting_quality_multiplier;
uniform float time_in_seconds;
uniform float shapes_shadowing_intensity;
uniform bool inject_occlusion;
uniform int voxel_count;
uniform ivec3 voxel_size;   // the accumulation grid

// The particles' occlusion in grid voxel c, none outside the accumulation grid.
float particle_occlusion(ivec3 c) {
    if (any(greaterThanEqual(c, voxel_size))) return 0.0;
    uint index = uint(2 * voxel_count + (c.z * voxel_size.y + c.y) * voxel_size.x + c.x);
    if (index >= uint(accumulation.length())) return 0.0;
    return float(accumulation[index]) / 65536.0;
}

// How much of the block around `centre` (grid voxels, two voxels wide) the
// shadow-casting shapes cover.
float shadow_caster_coverage(vec3 centre) {
    float coverage = 0.0;
    for (int k = 0; k < min(emitterCount, 8); k++) {
        if ((emitter[k].flags & EMITTER_FLAG_SHADOW_CASTER) == 0u || emitter[k].num_shapes <= 0) continue;
        float d = sdf_program_distance(0, emitter[k].start_shapes, emitter[k].num_shapes, centre, time_in_seconds);
        coverage = max(coverage, saturate(0.5 - 0.5 * d));
    }
    for (int k = 0; k < min(colliderCount, 8); k++) {
        if ((collider[k].flags & COLLIDER_FLAG_SHADOW_CASTER) == 0u || collider[k].num_shapes <= 0 ||
            collider[k].collider_active <= 0.0)
            continue;
        float d = sdf_program_distance(1, collider[k].start_shapes, collider[k].num_shapes, centre, time_in_seconds);
        coverage = max(coverage, saturate(0.5 - 0.5 * d));
    }
    return coverage;
}

void main() {
#if MIP0_LISTED_TILES
    ivec3 cell = listed_particle_tile_cell(voxel_size);
#else
    ivec3 cell = ivec3(gl_GlobalInvocationID);
#endif
    ivec3 out_size = imageSize(mip0);
    if (any(greaterThanEqual(cell, out_size))) return;
    ivec3 size = textureSize(volume, 0);
    float q = float(max(lighting_quality_multiplier, 1));
    float density = 0.0;
    vec3 emitted = vec3(0.0);
    vec3 lit = vec3(0.0);
    float occupied = 0.0;
    float n = 0.0;
    float particles = 0.0;
    bool with_particles = PARTICLE_OCCLUSION && CONVERT_MODE == 1;
    for (int k = 0; k < 8; k++) {
        ivec3 c = 2 * cell + ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        if (any(greaterThanEqual(c, size))) continue;
        if (with_particles) particles += particle_occlusion(c);
        vec4 v = texelFetch(volume, c, 0);
        float smoke = max(v.r, 0.0);
        density += smoke;
        bool combustion = COMBUSTION;
        bool kept = MIP0_EMITTED_KEPT != 0 && CONVERT_MODE != 1;
        // A flame emits as it absorbs: its translucent part gives less light.
        if (combustion && !kept) emitted += flames_color(gradients, v.y) * flames_amount(v) * flames_opacity_factor(v.y);
        if (CONVERT_MODE != 1) {
            vec3 uvw = (vec3(c) + 0.5) / vec3(size) / q;
            vec3 albedo = combustion ? smoke_albedo(gradients, smoke, v.y) : saturate(v.gba);
            lit += textureLod(shadow, uvw, 0.0).rgb * smoke * albedo;
        }
        if (max(max(abs(v.r), abs(v.g)), max(abs(v.b), abs(v.a))) > 1e-4) occupied = 1.0;
        n += 1.0;
    }
    n = max(n, 1.0);
    density /= n;
    vec3 light = emitted / n;
#if MIP0_EMITTED_KEPT
    if (CONVERT_MODE != 1) light = imageLoad(mip0, cell).rgb;
#endif
    if (CONVERT_MODE != 1) light = light * flames_contribution_scattering + lit / n * direct_contribution_scattering;
    float occlusion = density;
    if (CONVERT_MODE == 1 && SHAPE_SHADOWS)
        occlusion = max(density, shadow_caster_coverage(2.0 * vec3(cell) + 1.0) * shapes_shadowing_intensity);
    occlusion += particles / n;
    imageStore(mip0, cell, vec4(light, occlusion));
#if !MIP0_MARKS_KEPT
    imageStore(mip0_adv, cell, vec4(occupied));
    imageStore(mip0_ext, cell, vec4(density));
#endif
}
