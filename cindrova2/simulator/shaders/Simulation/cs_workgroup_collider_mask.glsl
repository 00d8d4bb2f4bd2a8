#version 440 core
// The work-group collision masks: 1 for every 8^3 (Workgroup_Mask_8) and
// 16^3 (Workgroup_Mask_16) tile that a collider may touch, 0 elsewhere. A
// tile counts when an active volume collider's shape comes within the
// tile's reach of its centre, or the voxelised models' combined mask marks
// it.
#define COOL_COMPILE_TIME_CONSTANT0 8
#include "shaders/Common/collider.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D combined_collision_mask;
layout(r32ui, binding = 0) writeonly uniform uimage3D mask8_out;
layout(r32ui, binding = 1) writeonly uniform uimage3D mask16_out;

uniform float time_in_seconds;
uniform ivec3 size;   // the grid's extents
uniform float voxel_size;
uniform vec3 pressure_offset;

#include "shaders/Common/library_SDF_particles.glinc"
layout(std430, binding = 2) readonly buffer Particles_Buffer { Particle_GPU shape_particles[]; };

#define SDF_STACK_DEPTH 22
#define SDF_OPS_BINDING 0
#define SDF_FETCH_PARTICLE(i) shape_particles[i]
#define SDF_PARTICLE_TO_GRID(x) ((x) / voxel_size + pressure_offset)
#include "shaders/Common/library_SDF.glinc"

#define TILE COOL_COMPILE_TIME_CONSTANT0

// Whether a collider comes within reach of the voxels of the tile. The
// readers take the voxels past the last whole tile of an axis as the last
// tile's (the masks have a texel per whole tile), so the last tile reaches
// to the grid's edge.
bool collider_near(ivec3 tile, ivec3 tiles) {
    vec3 lower = vec3(tile * TILE);
    ivec3 end = (tile + 1) * TILE;
    for (int a = 0; a < 3; a++)
        if (tile[a] + 1 >= tiles[a]) end[a] = max(end[a], size[a]);
    vec3 upper = vec3(end);
    vec3 centre = 0.5 * (lower + upper);
    // Half the diagonal plus a voxel for the corners of its voxels.
    float reach = 0.5 * length(upper - lower) + 1.0;
    uint need = COLLIDER_FLAG_DO_COLLISIONS | COLLIDER_FLAG_VOLUME_COLLIDER;
    for (int k = 0; k < colliderCount && k < 8; k++) {
        if (collider[k].collider_active <= 0.0 || (collider[k].flags & need) != need || collider[k].num_shapes <= 0)
            continue;
        if (sdf_program_distance(0, collider[k].start_shapes, collider[k].num_shapes, centre, time_in_seconds) < reach)
            return true;
    }
    return false;
}

// The models' mask holds a texel an 8^3 tile, the last one cut by the grid's
// edge; with no model it is a single empty texel. The last tile of an axis
// takes the model texels past it too.
bool tile_touched(ivec3 tile, ivec3 tiles) {
    ivec3 models = textureSize(combined_collision_mask, 0);
    ivec3 last = tile;
    for (int a = 0; a < 3; a++)
        if (tile[a] + 1 >= tiles[a]) last[a] = max(tile[a], models[a] - 1);
    for (int z = tile.z; z <= last.z; z++)
        for (int y = tile.y; y <= last.y; y++)
            for (int x = tile.x; x <= last.x; x++) {
                ivec3 t = ivec3(x, y, z);
                if (all(lessThan(t, models)) && texelFetch(combined_collision_mask, t, 0).r > 0.0) return true;
            }
    return collider_near(tile, tiles);
}

void main() {
    ivec3 tile = ivec3(gl_GlobalInvocationID);
    ivec3 tiles = imageSize(mask8_out);
    if (any(greaterThanEqual(tile, tiles))) return;
    imageStore(mask8_out, tile, uvec4(tile_touched(tile, tiles) ? 1u : 0u));
    // The first tile of each 2x2x2 group writes the 16^3 mask for the group.
    if (any(notEqual(tile & 1, ivec3(0)))) return;
    bool touched = false;
    for (int i = 0; i < 8; i++) {
        ivec3 t = tile + ivec3(i & 1, (i >> 1) & 1, i >> 2);
        if (all(lessThan(t, tiles))) touched = touched || tile_touched(t, tiles);
    }
    ivec3 group = tile / 2;
    if (all(lessThan(group, imageSize(mask16_out)))) imageStore(mask16_out, group, uvec4(touched ? 1u : 0u));
}
