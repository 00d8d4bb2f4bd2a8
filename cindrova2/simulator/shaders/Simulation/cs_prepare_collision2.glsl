#version 440 core
// Marks the collision voxels of the finest level from the collider shapes
// and the voxelised models. A corner of a voxel is open (its bit set) while
// it lies outside every active volume collider and every model; a voxel
// with no open corner is solid and lends the collider's velocity (the
// shape's motion times the collider's volume velocity transfer, or the
// model's velocity) to the velocity field. Tiles that the work-group mask
// leaves out hold no collider and are wholly open.
//
// USE_SHARED_MEMORY_STACK: the program has no stack-depth constant; its
// evaluation stack takes the deepest program the set-up emits (21 entries)
// and lives with the invocation (llvmpipe's 32 KiB of shared memory could
// not hold one per invocation).
#define USE_SHARED_MEMORY_STACK
#include "shaders/Common/collider_mask.glinc"
#include "shaders/Common/collider.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D model_sdf0;
layout(binding = 1) uniform sampler3D model_sdf1;
layout(binding = 2) uniform sampler3D model_sdf2;
layout(binding = 3) uniform sampler3D model_sdf3;
layout(binding = 4) uniform sampler3D model_mask0;
layout(binding = 5) uniform sampler3D model_mask1;
layout(binding = 6) uniform sampler3D model_mask2;
layout(binding = 7) uniform sampler3D model_mask3;
layout(binding = 8) uniform usampler3D workgroup_mask8;
layout(rgba16f, binding = 0) writeonly uniform image3D velocity_out;
layout(r8ui, binding = 1) writeonly uniform uimage3D collision_out;

uniform ivec3 size;
uniform float time_in_seconds;
uniform float reciprocal_timestep;   // steps per second
uniform float voxel_size;
uniform vec3 pressure_offset;        // the world origin in grid voxels

#include "shaders/Common/library_SDF_particles.glinc"
layout(std430, binding = 2) readonly buffer Particles_Buffer { Particle_GPU shape_particles[]; };

#define SDF_STACK_DEPTH 22
#define SDF_OPS_BINDING 0
#define SDF_FETCH_PARTICLE(i) shape_particles[i]
#define SDF_PARTICLE_TO_GRID(x) ((x) / voxel_size + pressure_offset)
#define SDF_MODEL_UVW(p) ((p) / vec3(size))
#define SDF_MESH_THICKNESS_SLOT 0
#include "shaders/Common/library_SDF.glinc"

// The nearer of `best` and the four model slots at p.
vec4 nearest_model(vec3 p, vec4 best) {
    for (int m = 0; m < 4; m++) {
        vec4 s = sdf_model_sample(m, p);
        if (s.w < best.w) best = s;
    }
    return best;
}

bool volume_collider(int k) {
    uint need = COLLIDER_FLAG_DO_COLLISIONS | COLLIDER_FLAG_VOLUME_COLLIDER;
    return collider[k].collider_active > 0.0 && (collider[k].flags & need) == need && collider[k].num_shapes > 0;
}

// The nearest surface at grid position p: (velocity in velocity units,
// signed distance) over the colliders and the four model slots.
vec4 nearest_solid(vec3 p) {
    vec4 best = vec4(0.0, 0.0, 0.0, SDF_FAR);
    for (int k = 0; k < colliderCount && k < 8; k++) {
        if (!volume_collider(k)) continue;
        vec4 s = sdf_program(0, collider[k].start_shapes, collider[k].num_shapes, p, time_in_seconds);
        // Shape motion is in voxels per frame; a velocity of 1 moves 100 voxels a second.
        if (s.w < best.w) best = vec4(s.xyz * reciprocal_timestep * 0.01 * collider[k].velocity_transfer_volume, s.w);
    }
    return nearest_model(p, best);
}

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, size))) return;
    ivec3 tiles = textureSize(workgroup_mask8, 0);
    bool touched = texelFetch(workgroup_mask8, min(cell / 8, max(tiles - 1, ivec3(0))), 0).r != 0u;
    // Models are voxelised apart from the tile mask of the colliders.
    vec3 centre = vec3(cell) + 0.5;
    // The shape programs run only in the tiles and near the surfaces that
    // need them (a select or an if body would run them everywhere).
    vec4 here = vec4(0.0, 0.0, 0.0, SDF_FAR);
    ONLY_WHERE(touched) here = nearest_solid(centre);
    if (!touched) here = nearest_model(centre, here);
    uint bits = here.w >= 0.9 ? COLLISION_OPEN : COLLISION_SOLID;
    ONLY_WHERE(!(here.w >= 0.9) && !(here.w <= -0.9)) {
        bits = 0u;
        for (int i = 0; i < 8; i++) {
            vec3 corner = vec3(cell) + vec3(i & 1, (i >> 1) & 1, i >> 2);
            if (nearest_solid(corner).w >= 0.0) bits |= 1u << uint(i);
        }
        // A voxel whose centre is inside keeps no open corner of its own.
        if (here.w < 0.0 && bits == 255u) bits = COLLISION_SOLID;
    }
    imageStore(collision_out, cell, uvec4(bits));
    if (bits == COLLISION_SOLID) imageStore(velocity_out, cell, nearest_half(vec4(here.xyz, 0.0)));
}
