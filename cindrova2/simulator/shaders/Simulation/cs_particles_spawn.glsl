#version 440 core
// Spawns one emitter's particles of this step behind the slots the running
// compaction sweep has settled: particle n of the emission (n < emission_count)
// takes the group of part_trail_group slots from new_particles_emission_start
// + n x part_trail_group, all of them starting at the same point. Each
// particle gets a point of the emission shape (in the emitter's frame, spread
// along the emitter's motion since the last step), an initial velocity, size,
// mass, lifetime, colour and bounciness drawn from its own random stream.
#include "shaders/Common/math.glinc"
#include "shaders/Common/enums.glinc"
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 4) buffer Counter { uint spawned_total; };

layout(binding = 1) uniform sampler1DArray gradient_array;

// Distance-stack size of the shape evaluation for this member of the family.
#define SHAPE_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0

uniform uint gradient_flags;
uniform int pool_size;
uniform int emission_count;
uniform int new_particles;               // the settled slots plus this step's spawns
uniform int new_particles_infinite;      // every particle spawned so far, this step's included
uniform int new_particles_emission_start;
uniform vec3 spawn_position;
uniform vec3 spawn_previous_position;
uniform vec4 spawn_rotation;
uniform vec4 spawn_previous_rotation;
uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform vec4 particles_initial_color;
uniform float particles_alpha;
uniform int particles_initial_color_type;
uniform int emission_type;
uniform vec3 emission_box_size;
uniform vec3 emission_ellipsoid_size;
uniform float emission_sphere_radius;
uniform float emission_cylinder_radius;
uniform float emission_cylinder_height;
uniform float emission_torus_minor_radius;
uniform float emission_torus_major_radius;
uniform float emission_jitter;
uniform bool emission_surface;
uniform int part_initial_velocity_type;
uniform vec3 part_cone_direction;
uniform vec3 part_min_speed;
uniform vec3 part_max_speed;
uniform float part_cone_spread;
uniform float part_emit_min;
uniform float part_emit_max;
uniform float part_speed_scale;
uniform float particles_bounciness_min;
uniform float particles_bounciness_max;
uniform float particles_friction_min;
uniform float particles_friction_max;
uniform float particles_occlusion;
uniform int part_trail_group;
uniform float particles_size;
uniform float particles_size_rnd;
uniform float particles_mass;
uniform float particles_mass_rnd;
uniform float particles_physics;
uniform float particles_physics_rnd;
uniform float particles_lifetime;
uniform float particles_lifetime_rnd;
uniform float particles_time_rnd;
uniform bool inject_components;
uniform float part_inject_smoke;
uniform float part_inject_flames;
uniform float part_inject_temperature_min;
uniform float part_inject_temperature_max;
uniform float part_inject_fuel;
uniform float part_inject_velocity;
uniform bool emit_frozen;
uniform int emitter_index;
uniform int emitter_seed;

// PCG hash: a well-mixed 32-bit value per input.
uint pcg(uint v) {
    uint state = v * 747796405u + 2891336453u;
    uint word = ((state >> ((state >> 28u) + 4u)) ^ state) * 277803737u;
    return (word >> 22u) ^ word;
}

uint rng_state;
float random01() {
    rng_state = pcg(rng_state);
    return float(rng_state >> 8) / 16777216.0;
}
vec3 random3() { return vec3(random01(), random01(), random01()); }
// A value around `mean`, spread by +-`spread` of it.
float around(float mean, float spread) { return mean * (1.0 + spread * (2.0 * random01() - 1.0)); }

vec3 random_direction() {
    float z = 2.0 * random01() - 1.0;
    float a = TWO_PI * random01();
    float r = sqrt(max(0.0, 1.0 - z * z));
    return vec3(r * cos(a), r * sin(a), z);
}

// A point of the emission shape in the emitter's frame.
vec3 shape_point() {
    int t = emission_type;
    if (t == 1) {   // box
        vec3 p = (random3() - 0.5) * emission_box_size;
        if (emission_surface) {
            int axis = int(random01() * 3.0) % 3;
            p[axis] = (random01() < 0.5 ? -0.5 : 0.5) * emission_box_size[axis];
        }
        return p;
    }
    if (t == 2 || t == 3 || t == 4) {   // sphere, ellipsoid, hemisphere
        vec3 d = random_direction();
        if (t == 4) d.z = abs(d.z);
        float r = emission_surface ? 1.0 : pow(random01(), 1.0 / 3.0);
        vec3 radii = t == 3 ? emission_ellipsoid_size * 0.5 : vec3(emission_sphere_radius);
        return d * r * radii;
    }
    if (t == 5) {   // cylinder along z
        float a = TWO_PI * random01();
        float r = emission_cylinder_radius * (emission_surface ? 1.0 : sqrt(random01()));
        return vec3(r * cos(a), r * sin(a), (random01() - 0.5) * emission_cylinder_height);
    }
    if (t == 7) {   // torus around z
        float a = TWO_PI * random01(), b = TWO_PI * random01();
        float r = emission_torus_minor_radius * (emission_surface ? 1.0 : sqrt(random01()));
        float ring = emission_torus_major_radius + r * cos(b);
        return vec3(ring * cos(a), ring * sin(a), r * sin(b));
    }
    return vec3(0.0);   // point, and the shapes this pass places at the emitter
}

vec3 initial_velocity(vec3 local) {
    float speed = mix(part_emit_min, part_emit_max, random01()) * part_speed_scale;
    if (part_initial_velocity_type == 1) return mix(part_min_speed, part_max_speed, random3()) * part_speed_scale;
    if (part_initial_velocity_type == 2) {
        vec3 axis = length(part_cone_direction) > 0.0 ? normalize(part_cone_direction) : vec3(0.0, 0.0, 1.0);
        float spread = clamp(part_cone_spread, 0.0, PI);   // radians (the set-up converts the degrees)
        float cos_t = mix(1.0, cos(spread), random01());
        float sin_t = sqrt(max(0.0, 1.0 - cos_t * cos_t));
        float a = TWO_PI * random01();
        vec3 u = normalize(abs(axis.z) < 0.99 ? cross(axis, vec3(0.0, 0.0, 1.0)) : cross(axis, vec3(1.0, 0.0, 0.0)));
        vec3 v = cross(axis, u);
        return (axis * cos_t + (u * cos(a) + v * sin(a)) * sin_t) * speed;
    }
    if (part_initial_velocity_type == 3) return (length(local) > 0.0 ? normalize(local) : random_direction()) * speed;
    return vec3(0.0);
}

uint pack_unit_byte(float v) { return uint(round(saturate(v) * 255.0)); }

void main() {
    uint index = LINEAR_INVOCATION_INDEX();
    int group = max(part_trail_group, 1);
    int groups = pool_size / group;
    int i = int(index);
    if (i >= groups || emission_count <= 0) return;
    int ordinal = i;
    if (ordinal >= emission_count) return;
    int leader_slot = new_particles_emission_start + ordinal * group;
    if (leader_slot < 0 || leader_slot + group > pool_size) return;

    // The running number of the particle over the whole run: this step's
    // spawns are numbered in emitter order, as their slots are laid out.
    uint serial = uint(new_particles_infinite) - uint(new_particles) + uint(new_particles_emission_start) + uint(ordinal);
    rng_state = pcg(uint(emitter_seed) * 9781u + pcg(serial * 6271u + uint(emitter_index)));

    // Particles of one step are spread along the emitter's path since the last one.
    float along = (float(ordinal) + random01()) / float(emission_count);
    vec3 origin = mix(spawn_previous_position, spawn_position, along);
    vec4 rotation = normalize(mix(spawn_previous_rotation, spawn_rotation, along) + vec4(0.0, 0.0, 0.0, 1e-9));
    vec3 local = shape_point() + (random3() - 0.5) * emission_jitter;
    vec3 position = origin + quat_rotate(rotation, local);
    vec3 velocity = quat_rotate(rotation, initial_velocity(local));

    float size = max(around(particles_size, particles_size_rnd), 0.0);
    float lifetime = max(around(particles_lifetime, particles_lifetime_rnd), 1.0 / 60.0);
    float mass = around(particles_mass, particles_mass_rnd);
    float physics = around(particles_physics, particles_physics_rnd);
    float time_offset = particles_time_rnd * random01();

    vec4 color = particles_initial_color;
    if (emitter_index <= 4 && (gradient_flags & GRADIENT_FLAG_PARTICLE_INITIAL(emitter_index)) != 0u)
        color = textureLod(gradient_array, vec2(random01(), float(7 + emitter_index)), 0.0);
    else if (particles_initial_color_type == 1)
        color.rgb *= random3();
    color.a *= particles_alpha;

    uint bits = uint(emitter_index) & PARTICLE_EMITTER_MASK;
    bits |= PARTICLE_ACTIVE_BIT;
    if (inject_components) bits |= PARTICLE_INJECTS_BIT;
    if (emit_frozen) bits |= PARTICLE_FROZEN_BIT;
    bits |= pack_unit_byte(mix(particles_bounciness_min, particles_bounciness_max, random01())) << 16;
    bits |= pack_unit_byte(mix(particles_friction_min, particles_friction_max, random01())) << 24;

    Pool_Particle p;
    p.position = position;
    p.size_timeoffset = pack_half_pair(vec2(size, time_offset));
    p.velocity_xy = pack_half_pair(velocity.xy);
    // What an injecting particle carries into the fluid (percent settings).
    p.velocityz_fuel = pack_half_pair(vec2(velocity.z, part_inject_fuel * 0.01));
    p.current_lifetime = 0.0;
    p.lifetime = lifetime;
    p.color_xy = pack_half_pair(color.xy);
    p.color_zw = pack_half_pair(color.zw);
    p.display_color_xy = pack_half_pair(color.xy);
    p.display_color_zw = pack_half_pair(color.zw);
    p.packed_bounciness_sliding = bits;
    p.smoke_flames = pack_half_pair(vec2(part_inject_smoke, part_inject_flames) * 0.01);
    float temperature = mix(part_inject_temperature_min, part_inject_temperature_max, random01());
    p.temperature_velocityscale = pack_half_pair(vec2(temperature, part_inject_velocity * 0.01));
    p.occlusion_displaysize = pack_half_pair(vec2(particles_occlusion, size));
    p.previous_position = position;
    p.mass_physics = pack_half_pair(vec2(mass, physics));
    p.id = serial;
    p._pad[0] = 0u;
    p._pad[1] = 0u;
    p._pad[2] = 0u;
    uint leader = uint(leader_slot);
    for (int k = 0; k < group; k++) particles[leader + uint(k)] = p;
    atomicAdd(spawned_total, uint(group));
}
