#version 440 core
// Adds the collider shapes and the particles to the first render mip, in
// place, so that they take part in the scattering: a block of 2 x 2 x 2
// grid voxels covered by a collider shape gets the shape's emissive light
// (colliders that emit light) and at least the shape's shadowing density
// (colliders and emitters that cast shadows), which the shapes' shadowing
// intensity and the volume's shadowing intensity both scale, as the
// lighting scales the coarse mips' shapes by the latter; the light the particles gave to the
// block's voxels (the accumulation grid: red, green and blue in its
// sections 0, 1 and 3 in 1/65,536ths, bits 0 to 2 of section 4 marking a sum
// that passed 2^32 - 1) is added as scattered light.
//
// A program given MIP_INJECT_COLLIDERS, MIP_INJECT_EMITTERS and
// MIP_INJECT_PARTICLES (0 or 1) holds only the parts of the scene that add
// anything: a shape skipped by a branch is evaluated all the same. With the
// particles alone, MIP_INJECT_LISTED_TILES 1 runs a work group for each of
// the mip's tiles that the particles' injections listed (the other cells
// hold no particle light and stay as they are).
#define SHAPE_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0
#ifndef MIP_INJECT_COLLIDERS
#define MIP_INJECT_COLLIDERS 1
#endif
#ifndef MIP_INJECT_EMITTERS
#define MIP_INJECT_EMITTERS 1
#endif
#ifndef MIP_INJECT_PARTICLES
#define MIP_INJECT_PARTICLES 1
#endif
#ifndef MIP_INJECT_LISTED_TILES
#define MIP_INJECT_LISTED_TILES 0
#endif
#include "shaders/Common/math.glinc"
#include "shaders/Common/enums.glinc"
#include "shaders/Common/collider.glinc"
#include "shaders/Common/emitter.glinc"
#include "shaders/Common/library_SDF_DistanceOp.glinc"
#include "shaders/Common/library_SDF_particles.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D mip0;
layout(binding = 1) uniform sampler3D model_sdf0;
layout(binding = 2) uniform sampler3D model_sdf1;
layout(binding = 3) uniform sampler3D model_sdf2;
layout(binding = 4) uniform sampler3D model_sdf3;
layout(binding = 5) uniform sampler3D model_mask0;
layout(binding = 6) uniform sampler3D model_mask1;
layout(binding = 7) uniform sampler3D model_mask2;
layout(binding = 8) uniform sampler3D model_mask3;
layout(binding = 0, rgba16f) writeonly uniform image3D mip0_out;

layout(std430, binding = 0) readonly buffer Emitter_Shapes { Distance_Op emitter_ops[]; };
layout(std430, binding = 1) readonly buffer Collider_Shapes { Distance_Op collider_ops[]; };
layout(std430, binding = 2) readonly buffer Shape_Particles { Particle_GPU shape_particles[]; };
layout(std430, binding = 3) readonly buffer Accumulation { uint accumulation[]; };
#if MIP_INJECT_LISTED_TILES
#define PARTICLE_TILES_READONLY
#include "shaders/Simulation/Includes/particle_tiles.glinc"
#endif

uniform int level;
uniform float time_in_seconds;
uniform float shapes_shadowing_intensity;
uniform float shadowing_intensity;   // the volume's shadows, 0 to 1
uniform float shapes_emissive_intensity;
uniform float particles_contribution_to_scattering;
uniform ivec3 voxel_size;   // the grid (and the accumulation grid) in voxels

#define SDF_STACK_DEPTH SHAPE_STACK_DEPTH
#define SDF_FETCH_OP(list, i) ((list) == 0 ? emitter_ops[i] : collider_ops[i])
#define SDF_FETCH_PARTICLE(i) shape_particles[i]
#define SDF_PARTICLE_TO_GRID(x) (x)
#define SDF_MODEL_UVW(p) ((p) / vec3(max(voxel_size, ivec3(1))))
#define SDF_MESH_THICKNESS_SLOT 0
#include "shaders/Common/library_SDF.glinc"

bool collider_in_lighting(int k) {
    uint need = COLLIDER_FLAG_EMIT_LIGHT | COLLIDER_FLAG_SHADOW_CASTER;
    return collider[k].collider_active > 0.0 && (collider[k].flags & need) != 0u && collider[k].num_shapes > 0;
}

// The mean particle light of the grid voxels of mip cell `cell`.
vec3 particle_light(ivec3 cell) {
    vec3 sum = vec3(0.0);
    float n = 0.0;
    for (int k = 0; k < 8; k++) {
        ivec3 c = 2 * cell + ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        if (any(greaterThanEqual(c, voxel_size))) continue;
        uint voxels = uint(voxel_size.x * voxel_size.y * voxel_size.z);
        uint v = uint((c.z * voxel_size.y + c.y) * voxel_size.x + c.x);
        if (4u * voxels + v >= uint(accumulation.length())) continue;
        uint saturated = accumulation[4u * voxels + v];
        uvec3 units = uvec3(accumulation[v], accumulation[voxels + v], accumulation[3u * voxels + v]);
        for (int a = 0; a < 3; a++) sum[a] += (saturated & (1u << a)) != 0u ? 65536.0 : float(units[a]) / 65536.0;
        n += 1.0;
    }
    return n > 0.0 ? sum / n : vec3(0.0);
}

void main() {
#if MIP_INJECT_LISTED_TILES
    ivec3 cell = listed_particle_tile_cell(voxel_size);
#else
    ivec3 cell = ivec3(gl_GlobalInvocationID);
#endif
    if (any(greaterThanEqual(cell, imageSize(mip0_out)))) return;
    vec4 v = texelFetch(mip0, cell, level);

    // The block's centre in grid voxels; a block is two voxels wide, so a
    // surface within a voxel of it covers it partly.
    vec3 centre = 2.0 * vec3(cell) + 1.0;
    float shadowing = shapes_shadowing_intensity * max(shadowing_intensity, 0.0);
#if MIP_INJECT_COLLIDERS
    for (int k = 0; k < colliderCount && k < 8; k++) {
        if (!collider_in_lighting(k)) continue;
        float d = sdf_program(1, collider[k].start_shapes, collider[k].num_shapes, centre, time_in_seconds).w;
        float coverage = saturate(0.5 - 0.5 * d);
        if (coverage <= 0.0) continue;
        if ((collider[k].flags & COLLIDER_FLAG_EMIT_LIGHT) != 0u)
            v.rgb += collider[k].collider_emissive * coverage * shapes_emissive_intensity;
        if ((collider[k].flags & COLLIDER_FLAG_SHADOW_CASTER) != 0u)
            v.a = max(v.a, coverage * shadowing);
    }
#endif
#if MIP_INJECT_EMITTERS
    for (int k = 0; k < emitterCount && k < 8 && shadowing > 0.0; k++) {
        if ((emitter[k].flags & EMITTER_FLAG_SHADOW_CASTER) == 0u || emitter[k].num_shapes <= 0) continue;
        float d = sdf_program(0, emitter[k].start_shapes, emitter[k].num_shapes, centre, time_in_seconds).w;
        v.a = max(v.a, saturate(0.5 - 0.5 * d) * shadowing);
    }
#endif

#if MIP_INJECT_PARTICLES
    if (particles_contribution_to_scattering > 0.0) v.rgb += particle_light(cell) * particles_contribution_to_scattering;
#endif
    imageStore(mip0_out, cell, v);
}
