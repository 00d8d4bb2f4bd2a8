#version 440 core
// Lights the live particles for this frame (their display colour) and
// computes every slot's depth key for the sort. One thread per trail group;
// the leader's thread also passes the colours down the trail.
#define SHAPE_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0
#include "shaders/Common/math.glinc"
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 1) writeonly buffer Keys { int depth_keys[]; };
layout(std430, binding = 2) readonly buffer Emitters { GPU_Particle_Emitter emitters[]; };

layout(binding = 0) uniform sampler3D shadow_texture;
layout(binding = 1) uniform sampler1DArray gradient_array;
layout(binding = 2) uniform sampler3D emission_texture;

uniform uint gradient_flags;
uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform float lighting_quality_multiplier;
uniform float emissive_injection;
uniform int part_trail_group;
uniform int part_trail_folding;
uniform float part_trail_color_attenuation;
uniform int part_trail_type;
uniform vec3 camera_position_fixed;
uniform float min_dist;
uniform float inv_range_dist;
uniform uint group_count;

const int TRAIL_FOLLOW = 0;

vec4 display_color(uint slot) {
    return vec4(unpack_half_pair(particles[slot].display_color_xy), unpack_half_pair(particles[slot].display_color_zw));
}

void set_display_color(uint slot, vec4 c) {
    particles[slot].display_color_xy = pack_half_pair(c.xy);
    particles[slot].display_color_zw = pack_half_pair(c.zw);
}

int depth_key(vec3 position) {
    float d = length(position - camera_position_fixed);
    return 1 + clamp(int(round(254.0 * (d - min_dist) * inv_range_dist)), 0, 254);
}

void main() {
    uint index = LINEAR_INVOCATION_INDEX();
    if (index >= group_count) return;
    int group = max(part_trail_group, 1);
    uint leader = index * uint(group);
    Pool_Particle p = particles[leader];

    if (!(p.lifetime > 0.0)) {
        for (int k = 0; k < group; k++) depth_keys[leader + uint(k)] = -1;
    } else {
        vec3 c = (p.position - min_bounds) / (max_bounds - min_bounds);
        bool inside = all(lessThanEqual(abs(c - 0.5), vec3(0.5)));
        vec4 shadow = inside ? textureLod(shadow_texture, c * lighting_quality_multiplier, 0.0) : vec4(1.0);
        vec4 emission = inside ? textureLod(emission_texture, c, 0.0) : vec4(0.0);

        uint e = p.packed_bounciness_sliding & PARTICLE_EMITTER_MASK;
        GPU_Particle_Emitter em = emitters[e];
        float relative_life = saturate(p.current_lifetime / p.lifetime);
        float source = 0.0;
        int filter_type = em.particles_color_filter_type;
        if (filter_type == 1) source = relative_life;
        if (filter_type == 2) source = unpack_half_pair(p.occlusion_displaysize).y;
        if (filter_type == 3)
            source = length(vec3(unpack_half_pair(p.velocity_xy), unpack_half_pair(p.velocityz_fuel).x));
        bool modulated = filter_type != 0;
        float m = saturate((source - em.particles_filter_min) /
                           (0.001 + em.particles_filter_max - em.particles_filter_min));

        vec4 color = vec4(unpack_half_pair(p.color_xy), unpack_half_pair(p.color_zw));
        float boost = (em.flags & EMITTER_EMISSIVE) != 0 ? em.particles_color_boost : 1.0;
        vec4 base = color * vec4(boost, boost, boost, 1.0);
        if (modulated && e < 30u && (gradient_flags & (1u << (2u + e))) != 0u)
            base *= textureLod(gradient_array, vec2(m, float(2u + e)), 0.0);
        else
            base *= em.particles_modulation_color;

        vec3 light = (em.flags & EMITTER_LIT) != 0 ? shadow.rgb + 2.0 * emission.yzw : vec3(emissive_injection);
        vec4 shown = vec4(base.rgb * light, base.a);
        shown.a *= smoothstep_any(1.001, 1.0 - em.alpha_att, relative_life);
        shown.rgb *= smoothstep_any(1.001, 1.0 - em.color_att, relative_life);
        shown = max(shown, vec4(0.0));
        // The sign tells the injection passes whether the particle lights the volume.
        if ((em.flags & EMITTER_INJECT_LIGHT) == 0) shown = -shown;

        set_display_color(leader, shown);
        vec2 od = unpack_half_pair(p.occlusion_displaysize);
        particles[leader].occlusion_displaysize = pack_half_pair(vec2(em.particles_occlusion, od.y));

        for (int k = 0; k < group; k++) {
            uint slot = leader + uint(k);
            depth_keys[slot] = depth_key(particles[slot].position);
        }
    }

    if (group > 1 && part_trail_type == TRAIL_FOLLOW) {
        int folding = max(part_trail_folding, 1);
        int master = max(1, group / folding);
        int sub = folding;
        for (int i = master - 1; i >= 1; i--) {
            vec4 previous = display_color(leader + uint(i - 1));
            for (int j = 0; j < sub; j++) {
                int slot = i + j * master;
                if (slot < group) set_display_color(leader + uint(slot), part_trail_color_attenuation * previous);
            }
        }
    }
}
