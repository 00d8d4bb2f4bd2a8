#version 440 core
// One time step of every live particle: ageing (a particle whose age reaches
// its lifetime frees its slot; its display size follows the emitter's size
// curve over its life), gravity, the particle forces (every force kind, with
// their masks and the vector field), velocity damping, the pull of the fluid,
// motion by velocity x delta_time, collisions with the particle colliders'
// shapes (pushed out of them, the velocity reflected by the bounciness
// relative to the collider's motion, repelled within the emitter's repulsion
// distance), the animated models' signed distance fields and the domain box
// (ignore, kill, stop or bounce per emitter; the floor by the ground
// setting), each bounce leaving in a random direction by the emitter's
// bounce randomization. Frozen particles stay where they are (and, paused,
// do not age) until the fluid, the forces, a collider or the emitter's mask
// sets them free.
//
// Trail groups: the leader moves. Following it (Follow), the group is a
// chain of group / folding elements, each taking the place the one ahead of
// it had, or, by the trail inertia, going on along its own velocity; the
// inertia ramps up from the head to the tail of the chain (from the tail to
// the head with the inverted ramp). The folding's other slots supersample
// the chain: slot i + j x elements lies j / folding of the way from element
// i to the one behind it (the last element: to where it was). A sphere
// group (Sphere) puts its other particles on a sphere around the leader,
// evenly spread (a Fibonacci lattice), its radius the leader's size times
// the sphere scale, stretched along the leader's velocity by the sphere
// stretch as the drawing stretches a particle (1 + stretch x speed x 0.01 s
// / size).
//
// Positions and velocities are world units (per second); the shape and force
// programs work in grid voxels: grid = (position - min_bounds) / voxel size,
// and a velocity of 1 there moves 100 voxels a second (units_scale world
// units a second).
#include "shaders/Common/math.glinc"
#include "shaders/Common/enums.glinc"
#include "shaders/Common/collider.glinc"
#define LIVE_SPAN_PASS 1
#include "shaders/Common/GPU_particles.glinc"
#include "shaders/Common/library_SDF_DistanceOp.glinc"
#include "shaders/Common/library_SDF_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 1) writeonly buffer Keys { int depth_keys[]; };
layout(std430, binding = 2) readonly buffer Emitters { GPU_Particle_Emitter emitters[]; };
layout(std430, binding = 3) readonly buffer Emitter_Masks { Distance_Op emitter_mask_ops[]; };
layout(std430, binding = 4) readonly buffer Force_Masks { Distance_Op mask_ops[]; };
layout(std430, binding = 5) readonly buffer Collider_Shapes { Distance_Op collider_ops[]; };
layout(std430, binding = 6) readonly buffer Shape_Particles { Particle_GPU shape_particles[]; };

layout(binding = 0) uniform sampler3D velocity_texture;
layout(binding = 2) uniform sampler3D sdf_velocity0;
layout(binding = 3) uniform sampler3D sdf_velocity1;
layout(binding = 4) uniform sampler3D sdf_velocity2;
layout(binding = 5) uniform sampler3D sdf_velocity3;
layout(binding = 10) uniform sampler3D vector_field;
layout(binding = 11) uniform sampler1DArray curves;

#define SHAPE_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0
#define OOB_IGNORE 0
#define OOB_KILL 1
#define OOB_STOP 2
#define OOB_BOUNCE 3
// Free fall in world units per second squared, along -z (the floor side).
#define GRAVITY 9.81

uniform uint group_count;
uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform float units_scale;
uniform int part_trail_group;
uniform int part_trail_folding;
uniform int part_trail_type;
uniform float part_trail_inertia;
uniform float part_trail_inverted_ramp;
uniform float part_trail_sphere_radius;
uniform float part_trail_sphere_stretch;
uniform float part_simulation_connected;
uniform float delta_time;
uniform vec3 camera_position_fixed;
uniform float min_dist;
uniform float inv_range_dist;
uniform int forces_count;
uniform float time_in_seconds;

// What a program specialized for a scene leaves out: the particle forces
// (PARTICLE_FORCES 0, no force records), the particle colliders
// (PARTICLE_COLLIDERS 0, no collider record that collides with particles),
// the animated models (PARTICLE_MODELS 0, no model slot in use) and the
// unfreezing (PARTICLE_FROZEN 0, no slot that may hold a frozen particle).
// By default all are in.
#ifndef PARTICLE_FORCES
#define PARTICLE_FORCES 1
#endif
#ifndef PARTICLE_COLLIDERS
#define PARTICLE_COLLIDERS 1
#endif
#ifndef PARTICLE_MODELS
#define PARTICLE_MODELS 1
#endif
#ifndef PARTICLE_FROZEN
#define PARTICLE_FROZEN 1
#endif

float voxel_size() { return units_scale * 0.01; }
vec3 to_grid(vec3 position) { return (position - min_bounds) / voxel_size(); }

// Shape list 0 holds the force masks, list 1 the collider shapes, list 2
// the particle emitters' masks; shape particles in them are the Shape:
// Particles nodes' (already in grid voxels).
#define SDF_STACK_DEPTH SHAPE_STACK_DEPTH
#define SDF_FETCH_OP(list, i) ((list) == 0 ? mask_ops[i] : (list) == 1 ? collider_ops[i] : emitter_mask_ops[i])
#define SDF_FETCH_PARTICLE(i) shape_particles[i]
#define SDF_PARTICLE_TO_GRID(x) (x)
#define SDF_MESH_THICKNESS_SLOT 0
#include "shaders/Common/library_SDF.glinc"

#define FORCES_BINDING 7
#define FORCE_VECTOR_FIELD vector_field
#define FORCE_MASK(start, count, p) sdf_program_distance(0, start, count, p, time_in_seconds)
#include "shaders/Simulation/Includes/forces.glinc"

int depth_key(vec3 position) {
    float d = length(position - camera_position_fixed);
    return 1 + clamp(int(round(254.0 * (d - min_dist) * inv_range_dist)), 0, 254);
}

vec3 velocity_of(Pool_Particle p) { return vec3(unpack_half_pair(p.velocity_xy), unpack_half_pair(p.velocityz_fuel).x); }

void set_velocity(inout Pool_Particle p, vec3 v) {
    float fuel = unpack_half_pair(p.velocityz_fuel).y;
    p.velocity_xy = pack_half_pair(v.xy);
    p.velocityz_fuel = pack_half_pair(vec2(v.z, fuel));
}

// The bounce randomization of the particle being moved: the chance that a
// bounce leaves in a random direction away from the surface (at the
// bounce's speed) instead of the mirrored one, drawn from the particle's
// own stream.
float bounce_chance = 0.0;
uint bounce_state = 0u;

float bounce_random() {
    uint state = bounce_state * 747796405u + 2891336453u;
    uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    bounce_state = (word >> 22u) ^ word;
    return float(bounce_state >> 8) / 16777216.0;
}

vec3 bounced(vec3 velocity, vec3 normal) {
    if (bounce_chance <= 0.0 || bounce_random() >= bounce_chance) return velocity;
    float z = 2.0 * bounce_random() - 1.0;
    float a = 6.2831853 * bounce_random();
    vec3 d = vec3(sqrt(max(1.0 - z * z, 0.0)) * vec2(cos(a), sin(a)), z);
    if (dot(d, normal) < 0.0) d -= 2.0 * dot(d, normal) * normal;
    return d * length(velocity);
}

// The nearest animated model at a position: signed distance and its velocity.
vec4 model_distance(vec3 uvw) {
    vec4 s = textureLod(sdf_velocity0, uvw, 0.0);
    vec4 t = textureLod(sdf_velocity1, uvw, 0.0);
    if (t.w < s.w) s = t;
    t = textureLod(sdf_velocity2, uvw, 0.0);
    if (t.w < s.w) s = t;
    t = textureLod(sdf_velocity3, uvw, 0.0);
    if (t.w < s.w) s = t;
    return s;
}

// Puts a particle inside a model (s: the model's velocity and distance
// there) back to its surface along the distance gradient, the normal
// velocity reflected by the bounciness.
void push_out_of_model(inout vec3 position, inout vec3 velocity, float bounciness, vec3 uvw, vec4 s) {
    vec3 extent = max_bounds - min_bounds;
    vec3 texel = 1.0 / vec3(textureSize(sdf_velocity0, 0));
    vec3 g = vec3(model_distance(uvw + vec3(texel.x, 0, 0)).w - model_distance(uvw - vec3(texel.x, 0, 0)).w,
                  model_distance(uvw + vec3(0, texel.y, 0)).w - model_distance(uvw - vec3(0, texel.y, 0)).w,
                  model_distance(uvw + vec3(0, 0, texel.z)).w - model_distance(uvw - vec3(0, 0, texel.z)).w);
    if (length(g) < 1e-12) return;
    vec3 n = normalize(g);
    // Distances are in voxels of the model slot; one voxel is extent * texel.
    position += n * (-s.w) * length(extent * texel) / sqrt(3.0);
    vec3 relative = velocity - s.xyz * units_scale;
    float vn = dot(relative, n);
    if (vn < 0.0) velocity = bounced(velocity - (1.0 + bounciness) * vn * n, n);
}

// Resolves a penetration of a model (the gradient only where there is one).
void collide_models(inout vec3 position, inout vec3 velocity, float bounciness) {
#if PARTICLE_MODELS
    vec3 extent = max_bounds - min_bounds;
    vec3 uvw = (position - min_bounds) / extent;
    if (any(lessThan(uvw, vec3(0.0))) || any(greaterThan(uvw, vec3(1.0)))) return;
    vec4 s = model_distance(uvw);
    ONLY_WHERE(s.w < 0.0) push_out_of_model(position, velocity, bounciness, uvw, s);
#endif
}

bool particle_collider(int k) {
    uint need = COLLIDER_FLAG_DO_COLLISIONS | COLLIDER_FLAG_PARTICLE_COLLIDER;
    return collider[k].collider_active > 0.0 && (collider[k].flags & need) == need && collider[k].num_shapes > 0;
}

float collider_distance(int k, vec3 g) {
    return sdf_program(1, collider[k].start_shapes, collider[k].num_shapes, g, time_in_seconds).w;
}

// The outward normal of collider k at grid position g, by central
// differences half a voxel wide.
vec3 collider_normal(int k, vec3 g) {
    const float h = 0.5;
    vec3 d = vec3(collider_distance(k, g + vec3(h, 0, 0)) - collider_distance(k, g - vec3(h, 0, 0)),
                  collider_distance(k, g + vec3(0, h, 0)) - collider_distance(k, g - vec3(0, h, 0)),
                  collider_distance(k, g + vec3(0, 0, h)) - collider_distance(k, g - vec3(0, 0, h)));
    float l = length(d);
    return l > 1e-6 ? d / l : vec3(0.0, 0.0, 1.0);
}

// Keeps a particle of radius `radius` (world units) out of the particle
// colliders: within the emitter's repulsion distance of a surface it is
// pushed away (intensity in world units per second squared at the surface,
// fading to 0 at that distance); a sphere reaching into the surface is put
// back on it and its velocity relative to the collider's motion reflected
// by the bounciness.
void collide_shapes(inout vec3 position, inout vec3 velocity, float radius, float bounciness, GPU_Particle_Emitter em) {
#if PARTICLE_COLLIDERS
    float voxel = voxel_size();
    for (int k = 0; k < colliderCount && k < 8; k++) {
        if (!particle_collider(k)) continue;
        vec3 g = to_grid(position);
        vec4 s = sdf_program(1, collider[k].start_shapes, collider[k].num_shapes, g, time_in_seconds);
        float gap = s.w * voxel - radius;   // world units between the particle's sphere and the surface
        float reach = em.part_colliders_repulsion_distance;
        if (gap >= max(reach, 0.0)) continue;
        vec3 n = collider_normal(k, g);
        if (reach > 0.0 && gap > 0.0)
            velocity += n * em.part_colliders_repulsion_intensity * (1.0 - gap / reach) * delta_time;
        if (gap >= 0.0) continue;
        position -= n * gap;
        // The surface's motion: voxels per step.
        vec3 surface = s.xyz * voxel / max(delta_time, 1e-6) * collider[k].velocity_transfer_particle;
        float vn = dot(velocity - surface, n);
        if (vn < 0.0) velocity = bounced(velocity - (1.0 + bounciness) * vn * n, n);
    }
#endif
}

// The display size of a particle of size `size` at `relative_life` (0 to
// 1): the emitter's size curve when it has one.
float size_over_life(GPU_Particle_Emitter em, float size, float relative_life) {
    int rows = textureSize(curves, 0).y;
    if (em.size_curve < 0 || em.size_curve >= rows) return size;
    float u = (saturate(relative_life) * 255.0 + 0.5) / 256.0;
    return size * textureLod(curves, vec2(u, float(em.size_curve)), 0.0).r;
}

// The domain box on one side of one axis; false when the particle dies.
bool box_side(inout vec3 position, inout vec3 velocity, int axis, bool upper, int type, float bounciness) {
    float limit = upper ? max_bounds[axis] : min_bounds[axis];
    bool out_of_box = upper ? position[axis] > limit : position[axis] < limit;
    if (!out_of_box || type == OOB_IGNORE) return true;
    if (type == OOB_KILL) return false;
    position[axis] = limit;
    bool moving_out = upper ? velocity[axis] > 0.0 : velocity[axis] < 0.0;
    if (!moving_out) return true;
    velocity[axis] = type == OOB_BOUNCE ? -velocity[axis] * bounciness : 0.0;
    if (type == OOB_BOUNCE) {
        vec3 inwards = vec3(0.0);
        inwards[axis] = upper ? -1.0 : 1.0;
        velocity = bounced(velocity, inwards);
    }
    return true;
}

// Whether a frozen particle is set free this step: by the fluid's speed at
// it (world units a second) or the particle forces' push on it (world units
// a second squared) going beyond the emitter's minimum, or, where the
// emitter says so, by touching a particle collider or lying in the
// emitter's mask shapes.
bool unfreezes(Pool_Particle p, GPU_Particle_Emitter em) {
    vec3 uvw = (p.position - min_bounds) / (max_bounds - min_bounds);
    bool inside = all(greaterThanEqual(uvw, vec3(0.0))) && all(lessThanEqual(uvw, vec3(1.0)));
    if (inside && length(textureLod(velocity_texture, uvw, 0.0).xyz) * units_scale > em.part_unfreeze_min_simulation_force)
        return true;
    vec3 g = to_grid(p.position);
#if PARTICLE_FORCES
    if (forces_count > 0) {
        float smoke = unpack_half_pair(p.smoke_flames).x;
        float temperature = unpack_half_pair(p.temperature_velocityscale).x;
        Force_Effect f = forces_sum(0, forces_count, g, velocity_of(p) / max(units_scale, 1e-6), smoke, temperature,
                                    time_in_seconds, voxel_size());
        if (length(f.acceleration) * units_scale > em.part_unfreeze_min_particles_force) return true;
    }
#endif
    uint flags = uint(em.flags);
#if PARTICLE_COLLIDERS
    if ((flags & uint(EMITTER_UNFREEZE_WITH_COLLISION)) != 0u) {
        float radius = unpack_half_pair(p.size_timeoffset).x;
        for (int k = 0; k < colliderCount && k < 8; k++)
            if (particle_collider(k) && collider_distance(k, g) * voxel_size() < radius) return true;
    }
#endif
    if ((flags & uint(EMITTER_UNFREEZE_WITH_MASK)) != 0u && em.num_shapes > 0)
        return sdf_program_distance(2, em.start_shape, em.num_shapes, g, time_in_seconds) <= 0.0;
    return false;
}

// Moves one live particle; false when it dies.
bool step_particle(inout Pool_Particle p) {
    uint bits = p.packed_bounciness_sliding;
    GPU_Particle_Emitter em = emitters[bits & PARTICLE_EMITTER_MASK];
    bool frozen = (bits & PARTICLE_FROZEN_BIT) != 0u;
#if PARTICLE_FROZEN
    ONLY_WHERE(frozen) frozen = !unfreezes(p, em);
#endif
    if (!frozen || (uint(em.flags) & uint(EMITTER_PAUSE_UNTIL_UNFREEZE)) == 0u) p.current_lifetime += delta_time;
    if (p.current_lifetime >= p.lifetime) return false;
    p.previous_position = p.position;
    if (frozen) return true;
    bits &= ~PARTICLE_FROZEN_BIT;
    p.packed_bounciness_sliding = bits;
    bounce_chance = em.part_bounce_randomization;
    bounce_state = p.id * 0x9E3779B9u ^ floatBitsToUint(time_in_seconds);

    vec2 size_offset = unpack_half_pair(p.size_timeoffset);
    vec2 occlusion_display = unpack_half_pair(p.occlusion_displaysize);
    float display = size_over_life(em, size_offset.x, p.current_lifetime / p.lifetime);
    p.occlusion_displaysize = pack_half_pair(vec2(occlusion_display.x, display));

    vec3 v = velocity_of(p);
    // The mass is the particle's gravity multiplier.
    vec2 mass_physics = unpack_half_pair(p.mass_physics);
    v.z -= GRAVITY * em.part_gravity_intensity * mass_physics.x * delta_time;
#if PARTICLE_FORCES
    if (forces_count > 0) {
        // Forces weigh the particle by what it carries; the tightness makes
        // them a velocity the particle takes instead of an acceleration.
        float smoke = unpack_half_pair(p.smoke_flames).x;
        float temperature = unpack_half_pair(p.temperature_velocityscale).x;
        Force_Effect f = forces_sum(0, forces_count, to_grid(p.position), v / max(units_scale, 1e-6), smoke,
                                    temperature, time_in_seconds, voxel_size());
        vec3 a = f.acceleration * units_scale;
        float tight = saturate(em.part_tightness) * f.coverage;
        v = mix(v + a * delta_time, a, tight);
    }
#endif
    vec3 uvw = (p.position - min_bounds) / (max_bounds - min_bounds);
    bool inside = all(greaterThanEqual(uvw, vec3(0.0))) && all(lessThanEqual(uvw, vec3(1.0)));
    if (inside && part_simulation_connected > 0.0) {
        // The fluid's velocity texel is in voxels per 1/100 s. The physics
        // amount is the share of its own motion a particle keeps: 0 follows
        // the flow entirely, 1 ignores it.
        vec3 fluid = textureLod(velocity_texture, uvw, 0.0).xyz * units_scale;
        float follow = 1.0 - saturate(mass_physics.y);
        v = mix(v, fluid, saturate(part_simulation_connected * follow * delta_time * 60.0));
    }
    // The damping is the share of its velocity a particle loses per second.
    v *= pow(saturate(1.0 - em.part_velocity_damping), delta_time);
    p.position += v * delta_time;

    // Collisions use the particle's own radius, not its displayed size.
    float bounciness = float((bits >> 16) & 0xFFu) / 255.0;
    collide_shapes(p.position, v, size_offset.x, bounciness, em);
    collide_models(p.position, v, bounciness);
    for (int axis = 0; axis < 3; axis++) {
        if (!box_side(p.position, v, axis, true, em.part_bound_type, bounciness)) return false;
        int lower_type = axis == 2 ? em.part_ground_type : em.part_bound_type;
        if (!box_side(p.position, v, axis, false, lower_type, bounciness)) return false;
    }
    set_velocity(p, v);
    return true;
}

#define TRAIL_FOLLOW 0

// Moves follower `slot` to `position`, its age the leader's.
void move_follower(uint slot, vec3 position, float age) {
    particles[slot].previous_position = particles[slot].position;
    particles[slot].position = position;
    particles[slot].current_lifetime = age;
    depth_keys[slot] = depth_key(position);
}

// The followers of a chain behind leader slot `leader` (the leader already
// moved from `ahead`).
void follow_leader(uint leader, int group, vec3 ahead, float age) {
    int folding = max(part_trail_folding, 1);
    int elements = max(1, group / folding);
    bool inverted = part_trail_inverted_ramp > 0.5;
    for (int i = 1; i < elements; i++) {
        uint slot = leader + uint(i);
        Pool_Particle f = particles[slot];
        float r = elements > 1 ? float(i) / float(elements - 1) : 0.0;
        float inertia = clamp(part_trail_inertia, -1.0, 1.0) * (inverted ? 1.0 - r : r);
        vec3 own = f.position + velocity_of(f) * delta_time;
        move_follower(slot, mix(ahead, own, inertia), age);
        ahead = f.position;
    }
    for (int j = 1; j < folding; j++)
        for (int i = 0; i < elements; i++) {
            int k = i + j * elements;
            if (k >= group) break;
            vec3 from = particles[leader + uint(i)].position;
            vec3 to = i + 1 < elements ? particles[leader + uint(i + 1)].position
                                       : particles[leader + uint(i)].previous_position;
            move_follower(leader + uint(k), mix(from, to, float(j) / float(folding)), age);
        }
}

// The other particles of a sphere group around leader p.
void sphere_around(uint leader, int group, Pool_Particle p) {
    float size = unpack_half_pair(p.size_timeoffset).x;
    float radius = size * part_trail_sphere_radius;
    vec3 v = velocity_of(p);
    float speed = length(v);
    vec3 along = speed > 1e-6 ? v / speed : vec3(0.0);
    float stretch = 1.0 + max(part_trail_sphere_stretch, 0.0) * speed * 0.01 / max(size, 1e-6);
    int n = group - 1;
    for (int k = 1; k < group; k++) {
        float z = 1.0 - (2.0 * float(k - 1) + 1.0) / float(n);
        float a = 2.39996323 * float(k - 1);   // the golden angle
        vec3 d = vec3(sqrt(max(0.0, 1.0 - z * z)) * vec2(cos(a), sin(a)), z);
        d += along * dot(d, along) * (stretch - 1.0);
        uint slot = leader + uint(k);
        move_follower(slot, p.position + radius * d, p.current_lifetime);
        particles[slot].velocity_xy = p.velocity_xy;
        particles[slot].velocityz_fuel = p.velocityz_fuel;
    }
}

// Writes back the words of a leader's record that the step changes; the
// others (its colours, amounts, mass, size, id) keep what they hold, and
// neither they nor the padding are read and written again.
void store_stepped(uint slot, Pool_Particle p) {
    particles[slot].position = p.position;
    particles[slot].previous_position = p.previous_position;
    particles[slot].current_lifetime = p.current_lifetime;
    particles[slot].packed_bounciness_sliding = p.packed_bounciness_sliding;
    particles[slot].occlusion_displaysize = p.occlusion_displaysize;
    particles[slot].velocity_xy = p.velocity_xy;
    particles[slot].velocityz_fuel = p.velocityz_fuel;
}

void free_slot(uint slot) {
    particles[slot].lifetime = -1.0;
    particles[slot].current_lifetime = 1.0;
    particles[slot].packed_bounciness_sliding &= ~PARTICLE_ACTIVE_BIT;
    depth_keys[slot] = -1;
}

void main() {
    int group = max(part_trail_group, 1);
    uint index = live_span_group(LINEAR_INVOCATION_INDEX(), group, group_count);
    if (index >= group_count) return;
    uint leader = index * uint(group);
    Pool_Particle p = particles[leader];
    if (!(p.lifetime > 0.0)) {
        for (int k = 0; k < group; k++) depth_keys[leader + uint(k)] = -1;
        return;
    }
    vec3 ahead = p.position;
    // Batches of free slots skip the whole step.
    bool survives = false;
    ONLY_WHERE(p.lifetime > 0.0) survives = step_particle(p);
    if (!survives) {
        for (int k = 0; k < group; k++) free_slot(leader + uint(k));
        return;
    }
    store_stepped(leader, p);
    depth_keys[leader] = depth_key(p.position);
    if (group == 1) return;
    if (part_trail_type == TRAIL_FOLLOW) follow_leader(leader, group, ahead, p.current_lifetime);
    else sphere_around(leader, group, p);
}
