#version 440 core
// Ages, moves and respawns the vorticles. Slots below vorticles_count are in
// use: a free or expired one is spawned again within the settings; slots at
// or beyond the count are set free. Living vorticles drift with the fluid,
// travel along their axis by their push speed, and turn towards the spin of
// the flow around them as fast as the orientation damping lets them.
//
// Spawning, all in grid voxels around the node's position and rotation
// (vorticles_position, vorticles_rotation):
// - the place by the spawn shape: anywhere in the volume, inside (or on the
//   surface of) a box of size param0..2 or a sphere of radius param0, on a
//   line of length param0 along the node's x axis, or on a spiral of radius
//   param0, param1 turns and height param2 about the node's z axis whose
//   radius narrows by the pinching param3 towards its top; then spread by
//   vorticles_randomize_position;
// - the size by the min-max usage: at random, or along a line or spiral
//   rising, falling, rising then falling, or falling then rising over its
//   length;
// - the axis by the orientation type: the constant orientation, the shape's
//   own axis at the place (along the line or spiral, out of the sphere or
//   box face) or the direction to the shape's centre, each with its primary,
//   secondary or tertiary axis chosen, or a random direction; then spread
//   by vorticles_randomize_orientation, its sign drawn at random with
//   vorticles_randomize_rotation_axis and turned with
//   vorticles_invert_rotation_axis.
// Every random number comes from the vorticle's slot, the frame count and
// the frame's oddness.
#include "shaders/Common/math.glinc"
#include "shaders/Common/vorticles.glinc"
#include "generated/enumerations.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(binding = 0) uniform sampler3D velocity;

uniform vec3 sim_size;
uniform float frame_duration;
uniform int frame_count;
uniform int frame_oddness;
uniform int vorticles_count;
uniform int vorticles_pool_size;
uniform float vorticles_min_size;
uniform float vorticles_max_size;
uniform float vorticles_min_velocity;
uniform float vorticles_max_velocity;
uniform float vorticles_min_push_velocity;
uniform float vorticles_max_push_velocity;
uniform float vorticles_min_life;
uniform float vorticles_max_life;
uniform float vorticles_advection;
uniform float vorticles_damping;   // 0 to 1: the share of its axis a vorticle keeps each 1/60 s
uniform int vorticles_spawn_position_type;
uniform int vorticles_spawn_rotation_type;
uniform int vorticles_spawn_rotation_axis;
uniform vec3 vorticles_orientation_const;
uniform vec3 vorticles_randomize_position;
uniform vec3 vorticles_position;
uniform bool vorticles_invert_rotation_axis;
uniform bool vorticles_randomize_rotation_axis;
uniform bool vorticles_surface;
uniform float vorticles_randomize_orientation;
uniform int vorticles_size_spreading;
uniform vec4 vorticles_rotation;
uniform float vorticles_param0;
uniform float vorticles_param1;
uniform float vorticles_param2;
uniform float vorticles_param3;

uint stream_seed;

float next_random(uint k) { return vorticle_random(stream_seed, k); }

vec3 random_direction(uint k) {
    float z = 2.0 * next_random(k) - 1.0;
    float a = TWO_PI * next_random(k + 1u);
    return vec3(sqrt(max(1.0 - z * z, 0.0)) * vec2(cos(a), sin(a)), z);
}

vec4 node_rotation() { return vorticles_rotation == vec4(0.0) ? quat_identity() : normalize(vorticles_rotation); }

// A unit vector, or `fallback` when v has no length.
vec3 unit_or(vec3 v, vec3 fallback) { return dot(v, v) > 1e-12 ? normalize(v) : fallback; }

// The share of a min-max range by the min-max usage, at place t (0 to 1)
// along a line or spiral.
float spread(float t, float random_share) {
    bool along = vorticles_spawn_position_type == VORTICLES_POSITION_TYPE_LINE ||
                 vorticles_spawn_position_type == VORTICLES_POSITION_TYPE_SPIRAL;
    if (!along) return random_share;
    switch (vorticles_size_spreading) {
        case VORTICLES_MIN_MAX_USE_RAMPUP: return t;
        case VORTICLES_MIN_MAX_USE_RAMPDOWN: return 1.0 - t;
        case VORTICLES_MIN_MAX_USE_RAMPUPDOWN: return 1.0 - abs(2.0 * t - 1.0);
        case VORTICLES_MIN_MAX_USE_RAMPDOWNUP: return abs(2.0 * t - 1.0);
        default: return random_share;
    }
}

// The place of a new vorticle in the shape's own frame and the shape's
// direction there (the primary axis of a shape-aligned orientation).
void shape_place(float t, out vec3 local, out vec3 along) {
    vec3 r = vec3(next_random(0u), next_random(1u), next_random(2u));
    along = vec3(0.0, 0.0, 1.0);
    switch (vorticles_spawn_position_type) {
        case VORTICLES_POSITION_TYPE_BOX: {
            vec3 half_size = 0.5 * max(vec3(vorticles_param0, vorticles_param1, vorticles_param2), vec3(0.0));
            local = (2.0 * r - 1.0) * half_size;
            // On the surface: a face chosen by its area, the point pushed onto it.
            vec3 area = vec3(half_size.y * half_size.z, half_size.x * half_size.z, half_size.x * half_size.y);
            float pick = next_random(3u) * max(area.x + area.y + area.z, 1e-12);
            int k = pick < area.x ? 0 : pick < area.x + area.y ? 1 : 2;
            float side = next_random(4u) < 0.5 ? -1.0 : 1.0;
            if (vorticles_surface) local[k] = side * half_size[k];
            vec3 n = vec3(0.0);
            n[k] = local[k] >= 0.0 ? 1.0 : -1.0;
            along = n;
            break;
        }
        case VORTICLES_POSITION_TYPE_SPHERE: {
            vec3 d = random_direction(5u);
            float radius = max(vorticles_param0, 0.0) * (vorticles_surface ? 1.0 : pow(r.x, 1.0 / 3.0));
            local = d * radius;
            along = d;
            break;
        }
        case VORTICLES_POSITION_TYPE_LINE: {
            local = vec3((t - 0.5) * vorticles_param0, 0.0, 0.0);
            along = vec3(1.0, 0.0, 0.0);
            break;
        }
        case VORTICLES_POSITION_TYPE_SPIRAL: {
            float turns = TWO_PI * vorticles_param1;
            float radius = vorticles_param0 * (1.0 - saturate(vorticles_param3) * t);
            float a = turns * t;
            local = vec3(radius * cos(a), radius * sin(a), (t - 0.5) * vorticles_param2);
            // The tangent: d/dt of the place.
            float dr = -vorticles_param0 * saturate(vorticles_param3);
            vec3 tangent = vec3(dr * cos(a) - radius * turns * sin(a), dr * sin(a) + radius * turns * cos(a),
                                vorticles_param2);
            along = unit_or(tangent, vec3(0.0, 0.0, 1.0));
            break;
        }
        default:
            local = vec3(0.0);
            break;
    }
}

// The primary, secondary or tertiary axis of the frame whose primary axis is
// `primary`, its secondary across the shape's z axis (or x, when the two
// are parallel).
vec3 frame_axis(vec3 primary, vec3 shape_z, vec3 shape_x) {
    if (vorticles_spawn_rotation_axis == VORTICLES_ORIENTATION_AXIS_PRIMARY) return primary;
    vec3 reference = abs(dot(primary, shape_z)) > 0.999 ? shape_x : shape_z;
    vec3 secondary = normalize(cross(reference, primary));
    if (vorticles_spawn_rotation_axis == VORTICLES_ORIENTATION_AXIS_SECONDARY) return secondary;
    return cross(primary, secondary);
}

void spawn(uint i) {
    stream_seed = uint(frame_count) * 7919u + i * 2u + uint(frame_oddness & 1);
    vec4 q = node_rotation();
    float t = next_random(6u);
    vec3 local, along;
    shape_place(t, local, along);
    vec3 position;
    if (vorticles_spawn_position_type == VORTICLES_POSITION_TYPE_FILLVOLUME) {
        position = vec3(next_random(0u), next_random(1u), next_random(2u)) * sim_size;
    } else {
        position = vorticles_position + quat_rotate(q, local);
    }
    position += (vec3(next_random(7u), next_random(8u), next_random(9u)) - 0.5) * vorticles_randomize_position;

    vec3 shape_z = quat_rotate(q, vec3(0.0, 0.0, 1.0));
    vec3 shape_x = quat_rotate(q, vec3(1.0, 0.0, 0.0));
    vec3 axis;
    switch (vorticles_spawn_rotation_type) {
        case VORTICLES_ORIENTATION_TYPE_SHAPEALIGNED:
            axis = frame_axis(quat_rotate(q, along), shape_z, shape_x);
            break;
        case VORTICLES_ORIENTATION_TYPE_POINTTOCENTER:
            axis = frame_axis(unit_or(vorticles_position - position, shape_z), shape_z, shape_x);
            break;
        case VORTICLES_ORIENTATION_TYPE_RANDOM:
            axis = random_direction(10u);
            break;
        default:
            axis = quat_rotate(q, unit_or(vorticles_orientation_const, vec3(0.0, 0.0, 1.0)));
            break;
    }
    if (vorticles_spawn_rotation_type != VORTICLES_ORIENTATION_TYPE_RANDOM) {
        axis = unit_or(mix(axis, random_direction(12u), saturate(vorticles_randomize_orientation)), axis);
        if (vorticles_randomize_rotation_axis && next_random(14u) < 0.5) axis = -axis;
        if (vorticles_invert_rotation_axis) axis = -axis;
    }

    float size = mix(vorticles_min_size, vorticles_max_size, spread(t, next_random(15u)));
    float speed = mix(vorticles_min_velocity, vorticles_max_velocity, next_random(16u));
    float push = mix(vorticles_min_push_velocity, vorticles_max_push_velocity, next_random(17u));
    float life = mix(vorticles_min_life, vorticles_max_life, next_random(18u));
    vorticles[i].position_size = vec4(position, max(size, 0.5));
    vorticles[i].axis_speed = vec4(axis, speed);
    vorticles[i].state = vec4(0.0, life, push, 1.0);
}

// The spin axis of the flow at p (the curl of the velocity by central
// differences, one voxel apart), or nothing where the flow does not turn.
vec3 flow_spin(vec3 p) {
    vec3 size = max(sim_size, vec3(1.0));
    vec3 dx = textureLod(velocity, (p + vec3(1, 0, 0)) / size, 0.0).xyz - textureLod(velocity, (p - vec3(1, 0, 0)) / size, 0.0).xyz;
    vec3 dy = textureLod(velocity, (p + vec3(0, 1, 0)) / size, 0.0).xyz - textureLod(velocity, (p - vec3(0, 1, 0)) / size, 0.0).xyz;
    vec3 dz = textureLod(velocity, (p + vec3(0, 0, 1)) / size, 0.0).xyz - textureLod(velocity, (p - vec3(0, 0, 1)) / size, 0.0).xyz;
    return 0.5 * vec3(dy.z - dz.y, dz.x - dx.z, dx.y - dy.x);
}

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= uint(vorticles_pool_size) || i >= uint(vorticles.length())) return;
    if (int(i) >= vorticles_count) {
        vorticles[i].state.w = 0.0;
        return;
    }
    Vorticle v = vorticles[i];
    if (v.state.w == 0.0 || v.state.x >= v.state.y) {
        spawn(i);
        return;
    }
    vec3 p = v.position_size.xyz;
    vec3 flow = textureLod(velocity, p / max(sim_size, vec3(1.0)), 0.0).xyz;
    // The axis turns towards the flow's own spin (keeping its sense) by the
    // share the damping leaves it per 1/60 s.
    vec3 spin = flow_spin(p);
    if (dot(spin, spin) > 1e-12) {
        vec3 target = normalize(spin) * (dot(spin, v.axis_speed.xyz) < 0.0 ? -1.0 : 1.0);
        float turn = 1.0 - pow(saturate(vorticles_damping), frame_duration * 60.0);
        v.axis_speed.xyz = unit_or(mix(v.axis_speed.xyz, target, turn), v.axis_speed.xyz);
    }
    v.position_size.xyz += vorticles_advection * flow + v.state.z * v.axis_speed.xyz;
    v.state.x += frame_duration;
    if (any(lessThan(v.position_size.xyz, vec3(0.0))) || any(greaterThan(v.position_size.xyz, sim_size)))
        v.state.w = 0.0;
    vorticles[i] = v;
}
