#version 440 core
// Spawns one emitter's particles of this step behind the slots the running
// compaction sweep has settled: particle n of the emission (n < emission_count)
// takes the group of part_trail_group slots from new_particles_emission_start
// + n x part_trail_group, all of them starting at the same point. Each
// particle gets a point of the emission shape (in the emitter's frame, spread
// along the emitter's motion since the last step), an initial velocity, size,
// mass, lifetime, colour and bounciness drawn from its own random stream.
// The emission condition (inside or outside the emitter's mask shapes, the
// fluid faster or slower than the reference velocity) is tried on a few
// points; a particle whose points all fail is not emitted (its slots are
// left free).
//
// Emission styles: regular particles each take their own point. Clumped
// ones come in clumps of clumped_count consecutive particles around one
// point of the shape, the clump's radius clumped_size of the shape's size.
// Entangled ones come in strings of entangled_count consecutive particles
// stretched from one point of the shape to the next string's, spread around
// the string by emission_cluster_size of its length. The emission density
// packs a clump's or string's particles towards its middle (0: evenly
// through the ball, 1: all on the centre or the line); the localized force
// (particles_force_rnd_coherent) gives them, that share, the velocity their
// clump or string draws as a whole.
#include "shaders/Common/math.glinc"
#include "shaders/Common/enums.glinc"
#include "shaders/Common/GPU_particles.glinc"
#include "shaders/Common/library_SDF_DistanceOp.glinc"
#include "shaders/Common/library_SDF_particles.glinc"
#include "shaders/Common/library_noise.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 1) readonly buffer Masks { Distance_Op mask_ops[]; };
layout(std430, binding = 2) readonly buffer Shape_Particles { Particle_GPU shape_particles[]; };
layout(std430, binding = 4) buffer Counter { uint spawned_total; };

layout(binding = 0) uniform sampler3D velocity_texture;
layout(binding = 1) uniform sampler1DArray gradient_array;
layout(binding = 2) uniform sampler1DArray curves;
layout(binding = 3) uniform sampler3D model_sdf0;
layout(binding = 4) uniform sampler3D model_sdf1;
layout(binding = 5) uniform sampler3D model_sdf2;
layout(binding = 6) uniform sampler3D model_sdf3;
layout(binding = 7) uniform sampler3D model_mask0;
layout(binding = 8) uniform sampler3D model_mask1;
layout(binding = 9) uniform sampler3D model_mask2;
layout(binding = 10) uniform sampler3D model_mask3;

// Distance-stack size of the shape evaluation for this member of the family.
#define SHAPE_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0

uniform vec3 center_pos;        // the world origin's offset into the grid, world units
uniform float to_voxel_scale;   // voxels per world unit
uniform float units_scale;      // world units a second per velocity unit
uniform float time_in_seconds;
uniform float reference_velocity;
uniform int emission_cond;
uniform int start_shapes;
uniform int num_shapes;
uniform float emission_box_bevel;
uniform float emission_tube_thickness;
uniform float emission_spiral_radius;
uniform float emission_spiral_revolutions;
uniform float emission_spiral_height;
uniform float emission_spiral_pinching;

uniform vec3 min_bounds;
uniform vec3 max_bounds;
vec3 to_grid(vec3 world) { return (world + center_pos) * to_voxel_scale; }
vec3 grid_size() { return max((max_bounds - min_bounds) * to_voxel_scale, vec3(1.0)); }

#define SDF_STACK_DEPTH SHAPE_STACK_DEPTH
#define SDF_FETCH_OP(list, i) mask_ops[i]
#define SDF_FETCH_PARTICLE(i) shape_particles[i]
#define SDF_PARTICLE_TO_GRID(x) (x)
#define SDF_MODEL_UVW(p) ((p) / grid_size())
#include "shaders/Common/library_SDF.glinc"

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
uniform int particles_initial_temperature_type;
uniform int part_inject_temperature_ramp;   // row of the temperature ramp in the curve table
uniform float particles_inv_cycle_duration;
uniform float particles_inv_noise_frequency;   // the noise's feature size, world units
uniform float particles_noise_speed;           // how fast the noise pattern evolves
uniform int emission_style;
uniform int entangled_count;
uniform int clumped_count;
uniform float clumped_size;
uniform float emission_density;
uniform float emission_cluster_size;
uniform float part_cone_rounding;
uniform float particles_force_rnd_coherent;
uniform float particles_fading_probability;
uniform float particles_max_speed;
uniform float particles_velocity_transfer;   // share of the emitter's own velocity the particles start with
uniform vec3 pos_force_offset;
uniform bool part_extreme_speed;
uniform bool part_cone_inherited;
uniform float part_cone_filled;
uniform float delta_time;   // the step's duration in seconds
uniform bool emit_frozen;
uniform int emitter_index;
uniform int emitter_seed;

// The polygons of an imported model: its run of the transformed-vertex
// buffer (three vertices a triangle, positions in grid voxels) and the
// output pin of the Import node the emitter is linked to (0 the whole
// model, 1 to 4 its four masks).
struct Transformed_Vertex {
    vec4 position;
    vec4 normal;
    vec4 previous_position;
    vec4 masks;
};
layout(std430, binding = 3) readonly buffer Transformed_Vertices { Transformed_Vertex model_vertices[]; };
uniform int triangle_offset;
uniform int triangle_count;
uniform int polygons_emission_mask;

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

// ---- Emission shapes (local frame, world units; up axis z) -----------------
#define EMIT_POINT 0
#define EMIT_BOX 1
#define EMIT_SPHERE 2
#define EMIT_ELLIPSOID 3
#define EMIT_HEMISPHERE 4
#define EMIT_CYLINDER 5
#define EMIT_SPIRAL 6
#define EMIT_TORUS 7
#define EMIT_ROUNDED_BOX 10
#define EMIT_TUBE 11
#define EMIT_CAPSULE 12
#define EMIT_ROUNDED_CYLINDER 13
#define EMIT_CONE 14
#define EMIT_ROUNDED_CONE 15

// The shapes sampled through their signed distance. The box size holds
// the half extents (box, rounded box) or three shape parameters: capsule
// (radius, axis length, -), rounded cylinder (radius, half height, bevel),
// cone and rounded cone (bottom radius, top radius, half height).
bool sampled_by_distance(int t) { return t >= EMIT_ROUNDED_BOX && t <= EMIT_ROUNDED_CONE; }

float emission_distance(vec3 q) {
    vec3 b = emission_box_size;
    float half_height = 0.5 * emission_cylinder_height;
    switch (emission_type) {
        case EMIT_ROUNDED_BOX: {
            float bevel = clamp(emission_box_bevel, 0.0, min3(b));
            return sdf_box(q, b - bevel) - bevel;
        }
        case EMIT_TUBE: return sdf_tube(q, emission_cylinder_radius, half_height, 0, emission_tube_thickness);
        case EMIT_CAPSULE: return sdf_capsule(q, b.y, b.x);
        case EMIT_ROUNDED_CYLINDER: return sdf_rounded_cylinder(q, b.x, b.y, b.z);
        case EMIT_CONE: return sdf_cone(q, b.x, b.y, 2.0 * b.z);
        case EMIT_ROUNDED_CONE: return sdf_rounded_cone(q, b.x, b.y, 2.0 * b.z);
    }
    return SDF_FAR;
}

// Half extents of a box around the shape, centred on the local origin.
vec3 emission_bound() {
    vec3 b = emission_box_size;
    float r = max(b.x, b.y);
    switch (emission_type) {
        case EMIT_ROUNDED_BOX: return b;
        case EMIT_TUBE: return vec3(emission_cylinder_radius, emission_cylinder_radius, 0.5 * emission_cylinder_height);
        case EMIT_CAPSULE: return vec3(b.x, b.x, 0.5 * b.y + b.x);
        case EMIT_ROUNDED_CYLINDER: return vec3(b.x, b.x, b.y);
        case EMIT_CONE: return vec3(r, r, b.z);
        case EMIT_ROUNDED_CONE: return vec3(r, r, b.z + r);
    }
    return vec3(0.0);
}

// q moved onto the shape's surface along the distance gradient.
vec3 onto_surface(vec3 q, float scale) {
    float h = 1e-3 * scale;
    for (int i = 0; i < 3; i++) {
        float d = emission_distance(q);
        vec3 g = vec3(emission_distance(q + vec3(h, 0, 0)) - emission_distance(q - vec3(h, 0, 0)),
                      emission_distance(q + vec3(0, h, 0)) - emission_distance(q - vec3(0, h, 0)),
                      emission_distance(q + vec3(0, 0, h)) - emission_distance(q - vec3(0, 0, h)));
        float l = length(g);
        if (l < 1e-12) break;
        q -= g / l * d;
    }
    return q;
}

// A point inside (or on the surface of) a shape sampled by distance: the
// first of a few uniform points of its bounding box that lands inside, or
// the last one moved onto the surface.
vec3 distance_shape_point() {
    vec3 bound = max(emission_bound(), vec3(1e-6));
    float scale = max3(bound);
    vec3 q = vec3(0.0);
    for (int i = 0; i < 32; i++) {
        q = (2.0 * random3() - 1.0) * bound;
        if (emission_distance(q) <= 0.0) break;
    }
    if (emission_surface || emission_distance(q) > 0.0) q = onto_surface(q, scale);
    return q;
}

// The largest half extent of the emission shape (world units).
float shape_size() {
    switch (emission_type) {
        case EMIT_BOX: return max3(emission_box_size);
        case EMIT_SPHERE:
        case EMIT_HEMISPHERE: return emission_sphere_radius;
        case EMIT_ELLIPSOID: return max3(emission_ellipsoid_size);
        case EMIT_CYLINDER: return max(emission_cylinder_radius, 0.5 * emission_cylinder_height);
        case EMIT_TORUS: return emission_torus_major_radius + emission_torus_minor_radius;
        case EMIT_SPIRAL: return max(emission_spiral_radius, 0.5 * emission_spiral_height);
    }
    return sampled_by_distance(emission_type) ? max3(emission_bound()) : 0.0;
}

// A point of the emission shape in the emitter's frame.
vec3 shape_point() {
    int t = emission_type;
    if (t == EMIT_BOX) {   // the box size holds the half extents
        vec3 p = (2.0 * random3() - 1.0) * emission_box_size;
        if (emission_surface) {
            int axis = int(random01() * 3.0) % 3;
            p[axis] = (random01() < 0.5 ? -1.0 : 1.0) * emission_box_size[axis];
        }
        return p;
    }
    if (t == EMIT_SPHERE || t == EMIT_ELLIPSOID || t == EMIT_HEMISPHERE) {
        vec3 d = random_direction();
        if (t == EMIT_HEMISPHERE) d.z = abs(d.z);
        float r = emission_surface ? 1.0 : pow(random01(), 1.0 / 3.0);
        vec3 radii = t == EMIT_ELLIPSOID ? emission_ellipsoid_size : vec3(emission_sphere_radius);
        return d * r * radii;
    }
    if (t == EMIT_CYLINDER) {   // along z, the full height
        float a = TWO_PI * random01();
        float r = emission_cylinder_radius * (emission_surface ? 1.0 : sqrt(random01()));
        return vec3(r * cos(a), r * sin(a), (random01() - 0.5) * emission_cylinder_height);
    }
    if (t == EMIT_TORUS) {   // around z
        float a = TWO_PI * random01(), b = TWO_PI * random01();
        float r = emission_torus_minor_radius * (emission_surface ? 1.0 : sqrt(random01()));
        float ring = emission_torus_major_radius + r * cos(b);
        return vec3(ring * cos(a), ring * sin(a), r * sin(b));
    }
    if (t == EMIT_SPIRAL) {   // a helix from z = 0 up to its height, narrowing by the pinching
        float k = random01();
        float a = TWO_PI * emission_spiral_revolutions * k;
        float r = emission_spiral_radius * (1.0 - emission_spiral_pinching * k);
        return vec3(r * cos(a), r * sin(a), k * emission_spiral_height);
    }
    if (sampled_by_distance(t)) return distance_shape_point();
    return vec3(0.0);   // point, and the polygons of a model (not carried yet): the emitter's position
}

#define EMIT_FROM_POLYGONS 8

float triangle_area(int t) {
    vec3 a = model_vertices[3 * t].position.xyz;
    return 0.5 * length(cross(model_vertices[3 * t + 1].position.xyz - a, model_vertices[3 * t + 2].position.xyz - a));
}

// Whether triangle t belongs to the emitting mask (all three vertices in it).
bool triangle_in_mask(int t) {
    int m = polygons_emission_mask - 1;
    if (m < 0 || m > 3) return true;
    return min(min(model_vertices[3 * t].masks[m], model_vertices[3 * t + 1].masks[m]), model_vertices[3 * t + 2].masks[m]) >= 0.5;
}

// A point on the model's polygons, at `along` of the model's motion since the
// last step: world position and surface normal. Triangles are drawn about
// by area: one of four candidates in the mask, chosen in proportion to its
// area; up to 32 draws look for them, and false when none lies in the mask
// (a mask on a small share of the model emits less).
bool polygon_point(float along, out vec3 world, out vec3 normal) {
    int best = -1, found = 0;
    float weight = 0.0;
    for (int i = 0; i < 32 && found < 4; i++) {
        int t = triangle_offset + min(int(random01() * float(triangle_count)), triangle_count - 1);
        if (!triangle_in_mask(t)) continue;
        found++;
        float area = triangle_area(t);
        weight += area;
        if (best < 0 || random01() * weight < area) best = t;
    }
    world = spawn_position;
    normal = vec3(0.0, 0.0, 1.0);
    if (best < 0) return false;
    float r1 = sqrt(random01()), r2 = random01();
    vec3 w = vec3(1.0 - r1, r1 * (1.0 - r2), r1 * r2);
    Transformed_Vertex a = model_vertices[3 * best], b = model_vertices[3 * best + 1], c = model_vertices[3 * best + 2];
    vec3 now = w.x * a.position.xyz + w.y * b.position.xyz + w.z * c.position.xyz;
    vec3 before = w.x * a.previous_position.xyz + w.y * b.previous_position.xyz + w.z * c.previous_position.xyz;
    world = mix(before, now, along) / to_voxel_scale - center_pos;
    vec3 n = w.x * a.normal.xyz + w.y * b.normal.xyz + w.z * c.normal.xyz;
    if (length(n) < 1e-12) n = cross(b.position.xyz - a.position.xyz, c.position.xyz - a.position.xyz);
    normal = length(n) > 1e-12 ? normalize(n) : vec3(0.0, 0.0, 1.0);
    return true;
}

// Whether the emission condition lets a particle start at `world`.
bool emission_allowed(vec3 world) {
    if (emission_cond == 0) return true;
    vec3 g = to_grid(world);
    if (emission_cond == 1 || emission_cond == 2) {
        vec3 uvw = g / grid_size();
        float speed = length(textureLod(velocity_texture, uvw, 0.0).xyz) * units_scale;
        return emission_cond == 1 ? speed > reference_velocity : speed < reference_velocity;
    }
    // Inside or outside the mask shapes; without masks the whole space is outside.
    float d = num_shapes > 0 ? sdf_program_distance(0, start_shapes, num_shapes, g, time_in_seconds) : SDF_FAR;
    return emission_cond == 3 ? d <= 0.0 : d > 0.0;
}

// The emitter's own velocity over the last step, world units a second.
vec3 emitter_velocity() {
    return delta_time > 0.0 ? (spawn_position - spawn_previous_position) / delta_time : vec3(0.0);
}

// The initial velocity in the emitter's frame (`rotation` takes the
// emitter's frame to the world): a range (with extreme speeds, each
// component at one end of its range), a cone about the set direction or,
// inherited, about the emitter's direction of motion (filled from its rim
// inwards by the cone filling), or away from the shape's centre moved by the
// position offset.
vec3 initial_velocity(vec3 local, vec4 rotation) {
    float speed = mix(part_emit_min, part_emit_max, random01()) * part_speed_scale;
    if (part_initial_velocity_type == 1) {
        vec3 t = random3();
        if (part_extreme_speed) t = step(0.5, t);
        return mix(part_min_speed, part_max_speed, t) * part_speed_scale;
    }
    if (part_initial_velocity_type == 2) {
        vec3 direction = part_cone_direction;
        vec3 motion = emitter_velocity();
        if (part_cone_inherited && length(motion) > 0.0) direction = quat_rotate_inverse(rotation, motion);
        vec3 axis = length(direction) > 0.0 ? normalize(direction) : vec3(0.0, 0.0, 1.0);
        float spread = clamp(part_cone_spread, 0.0, PI);   // radians (the set-up converts the degrees)
        float cos_t = mix(cos(spread), 1.0, saturate(part_cone_filled) * random01());
        float sin_t = sqrt(max(0.0, 1.0 - cos_t * cos_t));
        float a = TWO_PI * random01();
        vec3 u = normalize(abs(axis.z) < 0.99 ? cross(axis, vec3(0.0, 0.0, 1.0)) : cross(axis, vec3(1.0, 0.0, 0.0)));
        vec3 v = cross(axis, u);
        // The ellipsoid distribution: the tips of the velocities lie on an
        // ellipsoid cap whose semi-axis along the cone is the rounding times
        // the lateral one (1: a sphere, every speed alike; 0: a flat front,
        // every particle as fast along the axis).
        float along = 1.0 - saturate(part_cone_rounding) * (1.0 - cos_t);
        return (axis * along + (u * cos(a) + v * sin(a)) * sin_t) * speed;
    }
    if (part_initial_velocity_type == 3) {
        vec3 away = local - pos_force_offset;
        return (length(away) > 0.0 ? normalize(away) : random_direction()) * speed;
    }
    return vec3(0.0);
}

// Where a particle lies between 0 and 1 by a colour or temperature type:
// random, its size or lifetime within their ranges, a noise of its position
// (the noise frequency in features per world unit, evolving at the noise
// speed), cycling or ping-ponging with the time, or its speed against the
// maximum speed.
float type_position(int type, float size, float lifetime, vec3 position, vec3 velocity) {
    float t = 0.0;
    switch (type) {
        case 1: t = random01(); break;
        case 2: t = particles_size_rnd > 0.0 ? 0.5 + 0.5 * (size / particles_size - 1.0) / particles_size_rnd : 0.5; break;
        case 3:
            t = particles_lifetime_rnd > 0.0 ? 0.5 + 0.5 * (lifetime / particles_lifetime - 1.0) / particles_lifetime_rnd
                                             : 0.5;
            break;
        case 4: {
            vec3 q = position / max(particles_inv_noise_frequency, 1e-6);
            t = 0.5 + 0.5 * noise_gradient3(noise_animated_position(q, time_in_seconds * particles_noise_speed),
                                            uint(emitter_seed));
            break;
        }
        case 5: t = fract(time_in_seconds * particles_inv_cycle_duration); break;
        case 6: t = 1.0 - abs(2.0 * fract(0.5 * time_in_seconds * particles_inv_cycle_duration) - 1.0); break;
        case 7: t = particles_max_speed > 0.0 ? length(velocity) / particles_max_speed : 0.0; break;
    }
    return saturate(t);
}

// Where a particle's temperature lies between the injection's two limits:
// its position by the initial temperature type, through the temperature
// ramp curve when the emitter has one.
float temperature_position(float size, float lifetime, vec3 position, vec3 velocity) {
    float t = type_position(particles_initial_temperature_type, size, lifetime, position, velocity);
    int rows = textureSize(curves, 0).y;
    if (part_inject_temperature_ramp >= 0 && part_inject_temperature_ramp < rows)
        t = textureLod(curves, vec2((t * 255.0 + 0.5) / 256.0, float(part_inject_temperature_ramp)), 0.0).r;
    return t;
}

uint pack_unit_byte(float v) { return uint(round(saturate(v) * 255.0)); }

#define STYLE_REGULAR 0
#define STYLE_ENTANGLED 1
#define STYLE_CLUMPED 2

// The clump or string a particle belongs to by its running number: its
// index (`cluster`), the particle's place in it (`member`) and its size.
struct Cluster {
    bool styled;
    uint cluster;
    uint member;
    uint members;
};

Cluster cluster_of(uint serial) {
    Cluster c;
    c.styled = (emission_style == STYLE_ENTANGLED || emission_style == STYLE_CLUMPED) &&
               emission_type != EMIT_FROM_POLYGONS;
    c.members = uint(max(emission_style == STYLE_ENTANGLED ? entangled_count : clumped_count, 1));
    c.cluster = serial / c.members;
    c.member = serial % c.members;
    return c;
}

// The random stream of clump or string `cluster` (its `salt`-th draw).
uint cluster_stream(uint cluster, uint salt) { return pcg(uint(emitter_seed) * 48271u + pcg(cluster * 2654435761u + salt) + uint(emitter_index)); }

// The spawn point of clump or string `cluster`, drawn from its own stream.
vec3 cluster_point(uint cluster) {
    uint saved = rng_state;
    rng_state = cluster_stream(cluster, 0x51u);
    vec3 p = shape_point();
    rng_state = saved;
    return p;
}

// An offset within a ball of radius r, packed towards its centre by the
// emission density.
vec3 packed_offset(float r) {
    float d = saturate(emission_density);
    float radial = pow(random01(), 1.0 / max(3.0 * (1.0 - d), 1e-3));
    return random_direction() * radial * r;
}

// The particle's point of the emission shape in the emitter's frame, by the
// emission style.
vec3 styled_point(Cluster c) {
    if (!c.styled) return shape_point();
    vec3 a = cluster_point(c.cluster);
    if (emission_style == STYLE_CLUMPED) return a + packed_offset(saturate(clumped_size) * shape_size());
    vec3 b = cluster_point(c.cluster + 1u);
    vec3 on_string = mix(a, b, (float(c.member) + random01()) / float(c.members));
    return on_string + packed_offset(max(emission_cluster_size, 0.0) * length(b - a));
}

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
    vec3 local = vec3(0.0), position = origin;
    Cluster cluster = cluster_of(serial);
    bool allowed = false;
    bool polygons = emission_type == EMIT_FROM_POLYGONS && triangle_count > 0;
    for (int attempt = 0; attempt < (emission_cond == 0 ? 1 : 8) && !allowed; attempt++) {
        if (polygons) {
            // The model's points are in the world already; the normal stands
            // in for the shape's radial direction.
            vec3 normal;
            if (!polygon_point(along, position, normal)) continue;
            position += (random3() - 0.5) * emission_jitter;
            local = quat_rotate_inverse(rotation, normal);
        } else {
            local = styled_point(cluster) + (random3() - 0.5) * emission_jitter;
            position = origin + quat_rotate(rotation, local);
        }
        allowed = emission_allowed(position);
    }
    uint leader = uint(leader_slot);
    if (!allowed) {
        for (int k = 0; k < group; k++) {
            particles[leader + uint(k)].lifetime = -1.0;
            particles[leader + uint(k)].packed_bounciness_sliding &= ~PARTICLE_ACTIVE_BIT;
        }
        return;
    }
    vec3 own_velocity = initial_velocity(local, rotation);
    if (cluster.styled && particles_force_rnd_coherent > 0.0) {
        // The velocity the clump or string draws as a whole, from its own
        // stream and its spawn point.
        uint saved = rng_state;
        rng_state = cluster_stream(cluster.cluster, 0xA7u);
        vec3 shared_velocity = initial_velocity(cluster_point(cluster.cluster), rotation);
        rng_state = saved;
        own_velocity = mix(own_velocity, shared_velocity, saturate(particles_force_rnd_coherent));
    }
    vec3 velocity = quat_rotate(rotation, own_velocity) + emitter_velocity() * particles_velocity_transfer;

    float size = max(around(particles_size, particles_size_rnd), 0.0);
    float lifetime = max(around(particles_lifetime, particles_lifetime_rnd), 1.0 / 60.0);
    float mass = around(particles_mass, particles_mass_rnd);
    float physics = around(particles_physics, particles_physics_rnd);
    float time_offset = particles_time_rnd * random01();

    vec4 color = particles_initial_color;
    if (emitter_index <= 4 && (gradient_flags & GRADIENT_FLAG_PARTICLE_INITIAL(emitter_index)) != 0u) {
        // The initial colour gradient at the particle's place by the colour
        // type (a random one for the uniform and random types).
        int type = particles_initial_color_type;
        float u = type >= 2 ? type_position(type, size, lifetime, position, velocity) : random01();
        color = textureLod(gradient_array, vec2(u, float(7 + emitter_index)), 0.0);
    } else if (particles_initial_color_type == 1)
        color.rgb *= random3();
    color.a *= particles_alpha;

    uint bits = uint(emitter_index) & PARTICLE_EMITTER_MASK;
    bits |= PARTICLE_ACTIVE_BIT;
    if (inject_components) bits |= PARTICLE_INJECTS_BIT;
    if (emit_frozen) bits |= PARTICLE_FROZEN_BIT;
    // Embers: that share of the particles fades what it carries at the
    // emitter's fading rate.
    if (particles_fading_probability > 0.0 && random01() < particles_fading_probability) bits |= PARTICLE_EMBER_BIT;
    bits |= pack_unit_byte(mix(particles_bounciness_min, particles_bounciness_max, random01())) << 16;
    bits |= pack_unit_byte(mix(particles_friction_min, particles_friction_max, random01())) << 24;

    Pool_Particle p;
    p.position = position;
    p.size_timeoffset = pack_half_pair(vec2(size, time_offset));
    p.velocity_xy = pack_half_pair(velocity.xy);
    // What an injecting particle carries into the fluid (the set-up sends the
    // percent settings as fractions).
    p.velocityz_fuel = pack_half_pair(vec2(velocity.z, part_inject_fuel));
    p.current_lifetime = 0.0;
    p.lifetime = lifetime;
    p.color_xy = pack_half_pair(color.xy);
    p.color_zw = pack_half_pair(color.zw);
    p.display_color_xy = pack_half_pair(color.xy);
    p.display_color_zw = pack_half_pair(color.zw);
    p.packed_bounciness_sliding = bits;
    p.smoke_flames = pack_half_pair(vec2(part_inject_smoke, part_inject_flames));
    float temperature = mix(part_inject_temperature_min, part_inject_temperature_max,
                            temperature_position(size, lifetime, position, velocity));
    p.temperature_velocityscale = pack_half_pair(vec2(temperature, part_inject_velocity));
    p.occlusion_displaysize = pack_half_pair(vec2(particles_occlusion, size));
    p.previous_position = position;
    p.mass_physics = pack_half_pair(vec2(mass, physics));
    p.id = serial;
    p._pad[0] = 0u;
    p._pad[1] = 0u;
    p._pad[2] = 0u;
    for (int k = 0; k < group; k++) particles[leader + uint(k)] = p;
    atomicAdd(spawned_total, uint(group));
}
