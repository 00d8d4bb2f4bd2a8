#version 440 core
// Ages, moves and respawns the vorticles. Slots below vorticles_count are in
// use: a free or expired one is spawned again at a random place, size,
// speed and life span within the settings; slots at or beyond the count are
// set free. Living vorticles drift with the fluid and lose speed by damping.
#include "shaders/Common/math.glinc"
#include "shaders/Common/vorticles.glinc"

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
uniform float vorticles_ramp;
uniform float vorticles_min_velocity;
uniform float vorticles_max_velocity;
uniform float vorticles_min_push_velocity;
uniform float vorticles_max_push_velocity;
uniform float vorticles_min_life;
uniform float vorticles_max_life;
uniform float vorticles_advection;
uniform float vorticles_damping;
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

void spawn(uint i) {
    uint seed = uint(frame_count) * 7919u + i;
    float r0 = vorticle_random(seed, 0u), r1 = vorticle_random(seed, 1u), r2 = vorticle_random(seed, 2u);
    vec3 position;
    if (vorticles_spawn_position_type == 0) {
        position = vec3(r0, r1, r2) * sim_size;   // anywhere in the volume
    } else {
        position = vorticles_position + (vec3(r0, r1, r2) - 0.5) * vorticles_randomize_position;
    }
    vec3 axis = vorticles_orientation_const;
    if (vorticles_randomize_rotation_axis || dot(axis, axis) < 1e-12) {
        float z = 2.0 * vorticle_random(seed, 3u) - 1.0;
        float a = TWO_PI * vorticle_random(seed, 4u);
        axis = vec3(sqrt(max(1.0 - z * z, 0.0)) * vec2(cos(a), sin(a)), z);
    }
    axis = quat_rotate(vorticles_rotation == vec4(0.0) ? quat_identity() : normalize(vorticles_rotation), normalize(axis));
    if (vorticles_invert_rotation_axis) axis = -axis;
    float size = mix(vorticles_min_size, vorticles_max_size, vorticle_random(seed, 5u));
    float speed = mix(vorticles_min_velocity, vorticles_max_velocity, vorticle_random(seed, 6u));
    float push = mix(vorticles_min_push_velocity, vorticles_max_push_velocity, vorticle_random(seed, 7u));
    float life = mix(vorticles_min_life, vorticles_max_life, vorticle_random(seed, 8u));
    vorticles[i].position_size = vec4(position, max(size, 0.5));
    vorticles[i].axis_speed = vec4(axis, speed);
    vorticles[i].state = vec4(0.0, life, push, 1.0);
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
    vec3 uvw = v.position_size.xyz / max(sim_size, vec3(1.0));
    vec3 flow = textureLod(velocity, uvw, 0.0).xyz;
    v.position_size.xyz += vorticles_advection * flow + v.state.z * v.axis_speed.xyz;
    v.axis_speed.w *= max(1.0 - vorticles_damping * frame_duration, 0.0);
    v.state.x += frame_duration;
    if (any(lessThan(v.position_size.xyz, vec3(0.0))) || any(greaterThan(v.position_size.xyz, sim_size)))
        v.state.w = 0.0;
    vorticles[i] = v;
}
