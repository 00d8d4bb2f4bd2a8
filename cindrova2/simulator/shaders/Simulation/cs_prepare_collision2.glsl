#version 440 core
// Marks the collision voxels of the finest level: a voxel inside an animated
// model (its signed distance below 0 in any of the four model slots) becomes
// solid and takes the model's velocity; every other voxel is fluid.
#include "shaders/Common/collider_mask.glinc"
#include "shaders/Common/collider.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D sdf_velocity0;
layout(binding = 1) uniform sampler3D sdf_velocity1;
layout(binding = 2) uniform sampler3D sdf_velocity2;
layout(binding = 3) uniform sampler3D sdf_velocity3;
layout(rgba16f, binding = 0) writeonly uniform image3D velocity_out;
layout(r8ui, binding = 1) writeonly uniform uimage3D collision_out;

uniform ivec3 size;
uniform float time_in_seconds;
uniform float reciprocal_timestep;

// The slot's signed distance and velocity at a voxel centre (the slot
// textures may be smaller than the grid while no model uses them).
vec4 sample_slot(sampler3D slot, vec3 uvw) { return textureLod(slot, uvw, 0.0); }

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, size))) return;
    vec3 uvw = (vec3(cell) + 0.5) / vec3(size);
    vec4 s[4] = vec4[4](sample_slot(sdf_velocity0, uvw), sample_slot(sdf_velocity1, uvw),
                        sample_slot(sdf_velocity2, uvw), sample_slot(sdf_velocity3, uvw));
    int inside = -1;
    float nearest = 0.0;
    for (int k = 0; k < 4; k++) {
        if (s[k].w < nearest) {
            nearest = s[k].w;
            inside = k;
        }
    }
    if (inside < 0) {
        imageStore(collision_out, cell, uvec4(COLLISION_OPEN));
        return;
    }
    imageStore(collision_out, cell, uvec4(COLLISION_SOLID));
    imageStore(velocity_out, cell, vec4(s[inside].xyz, 0.0));
}
