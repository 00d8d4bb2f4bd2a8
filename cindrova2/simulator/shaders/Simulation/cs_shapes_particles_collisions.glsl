#version 440 core
// Collisions of the particle shapes' particles with the particle colliders
// (their shape programs) and the voxelised models. Per particle of the shape
// list one Particle_GPU_Feedback record: a live particle whose sphere reaches
// into the nearest surface reports the collision, the outward normal there,
// the point where its sphere just touches the surface and the surface's
// motion; any other particle reports its own position and the fluid's
// motion at it. Positions are grid voxels, motions voxels per step.
#include "shaders/Common/math.glinc"
#include "shaders/Common/collider.glinc"
#include "shaders/Common/library_SDF_particles.glinc"

layout(local_size_x = 32, local_size_y = 1, local_size_z = 1) in;

// The read-back record (48 bytes, std430; the host's Particle_GPU_Feedback).
struct Particle_GPU_Feedback {
    vec3 position;             // collision point, or the particle's position
    float collision;           // 1 when the particle collided, else 0
    vec3 normal_at_collision;  // unit outward normal
    float dummy1;
    vec3 local_velocity;       // surface (or fluid) motion, voxels per step
    float dummy2;
};

layout(std430, binding = 1) readonly buffer Particles { Particle_GPU shape_particles[]; };
layout(std430, binding = 2) writeonly buffer Feedback { Particle_GPU_Feedback feedback[]; };

layout(binding = 0) uniform sampler3D velocity_texture;
layout(binding = 2) uniform sampler3D model_sdf0;
layout(binding = 3) uniform sampler3D model_sdf1;
layout(binding = 4) uniform sampler3D model_sdf2;
layout(binding = 5) uniform sampler3D model_sdf3;
layout(binding = 6) uniform sampler3D model_mask0;
layout(binding = 7) uniform sampler3D model_mask1;
layout(binding = 8) uniform sampler3D model_mask2;
layout(binding = 9) uniform sampler3D model_mask3;

uniform int particles_count;
uniform ivec3 size;              // the grid in voxels
uniform float delta_time;        // seconds per step
uniform float time_in_seconds;

vec3 grid_size() { return vec3(max(size, ivec3(1))); }

// The particles of the list are the ones colliding: particle shapes inside
// a collider's program enclose nothing here.
#define SDF_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0
#define SDF_OPS_BINDING 0
#define SDF_MODEL_UVW(p) ((p) / grid_size())
#define SDF_MESH_THICKNESS_SLOT 0
#include "shaders/Common/library_SDF.glinc"

// A velocity of 1 moves 100 voxels a second.
float voxels_per_step() { return 100.0 * delta_time; }

bool particle_collider(int k) {
    uint need = COLLIDER_FLAG_DO_COLLISIONS | COLLIDER_FLAG_PARTICLE_COLLIDER;
    return collider[k].collider_active > 0.0 && (collider[k].flags & need) == need && collider[k].num_shapes > 0;
}

// The nearest surface at grid position p: (its motion in voxels per step,
// signed distance in voxels) over the particle colliders and the models.
vec4 nearest_surface(vec3 p) {
    vec4 best = vec4(0.0, 0.0, 0.0, SDF_FAR);
    for (int k = 0; k < colliderCount && k < 8; k++) {
        if (!particle_collider(k)) continue;
        vec4 s = sdf_program(0, collider[k].start_shapes, collider[k].num_shapes, p, time_in_seconds);
        if (s.w < best.w) best = vec4(s.xyz * collider[k].velocity_transfer_particle, s.w);
    }
    for (int m = 0; m < 4; m++) {
        vec4 s = sdf_model_sample(m, p);
        if (s.w < best.w) best = vec4(s.xyz * voxels_per_step(), s.w);
    }
    return best;
}

float surface_distance(vec3 p) { return nearest_surface(p).w; }

// The outward normal by central differences half a voxel wide.
vec3 surface_normal(vec3 p) {
    const float h = 0.5;
    vec3 g = vec3(surface_distance(p + vec3(h, 0, 0)) - surface_distance(p - vec3(h, 0, 0)),
                  surface_distance(p + vec3(0, h, 0)) - surface_distance(p - vec3(0, h, 0)),
                  surface_distance(p + vec3(0, 0, h)) - surface_distance(p - vec3(0, 0, h)));
    float l = length(g);
    return l > 1e-6 ? g / l : vec3(0.0, 0.0, 1.0);
}

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= uint(max(particles_count, 0))) return;
    Particle_GPU q = shape_particles[i];

    Particle_GPU_Feedback f;
    f.position = q.position;
    f.collision = 0.0;
    f.normal_at_collision = vec3(0.0);
    f.dummy1 = 0.0;
    f.local_velocity = textureLod(velocity_texture, q.position / grid_size(), 0.0).xyz * voxels_per_step();
    f.dummy2 = 0.0;

    if (q.size > 0.0) {   // a dead particle's size is negative
        vec4 s = nearest_surface(q.position);
        if (s.w < q.size) {
            vec3 n = surface_normal(q.position);
            f.collision = 1.0;
            f.normal_at_collision = n;
            f.position = q.position + n * (q.size - s.w);
            f.local_velocity = s.xyz;
        }
    }
    feedback[i] = f;
}
