#version 440 core
// Lights the live particles for this frame (their display colour) and
// computes every slot's depth key for the sort. One thread per trail group.
// Drawn in a view it is given (`leave_out_uncovered`), a particle whose quad
// covers no pixel centre gets no key: the sort, the corner pass and the
// drawing then leave it out, where its quad would only have been collapsed.
//
// A lit particle takes the light at its place: the light volume's shadow
// plus twice the scattered light of the first mip; an unlit one the
// capture's emission. Outside the box nothing shadows or lights it.
//
// Trails (Follow): the leader's colour moves one element down the trail a
// frame, attenuated at each element; the supersamples of an element take
// the colour its predecessor had. A sphere's points keep their colours.
#define SHAPE_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0
#include "shaders/Common/math.glinc"
#include "shaders/Common/enums.glinc"
#define LIVE_SPAN_PASS 1
#include "shaders/Common/GPU_particles.glinc"
#include "shaders/Common/volumetric_colors.glinc"
#include "shaders/Common/particle_colors.glinc"
#include "shaders/Rendering/particles_corners.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 1) writeonly buffer Keys { int depth_keys[]; };
layout(std430, binding = 2) readonly buffer Emitters { GPU_Particle_Emitter emitters[]; };

layout(binding = 0) uniform sampler3D shadow_texture;
layout(binding = 1) uniform sampler1DArray gradient_array;
layout(binding = 2) uniform sampler3D emission_texture;

uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform float lighting_quality_multiplier;
uniform float emissive_injection;
uniform int part_trail_group;
uniform int part_trail_folding;
uniform float part_trail_color_attenuation;
uniform float part_trail_inverted_ramp;
uniform int part_trail_type;
uniform float delta_time;   // seconds a simulation step
uniform vec3 camera_position_fixed;
uniform float min_dist;
uniform float inv_range_dist;
uniform uint group_count;
// The drawing's view, as its vertex stage takes it.
uniform bool leave_out_uncovered;
uniform mat4 PVM;
uniform vec3 cam_f_p;
uniform vec3 cam_u_p;
uniform vec3 cam_r_p;
uniform ivec2 image_size;
uniform bool hq;

const int TRAIL_FOLLOW = 0;

void set_display_color(uint slot, vec4 c) {
    particles[slot].display_color_xy = pack_half_pair(c.xy);
    particles[slot].display_color_zw = pack_half_pair(c.zw);
}

// Whether a particle of emitter em, as the drawing would draw it, can cover
// a pixel centre of the view: its quad's screen box holds one (the drawing
// tests the quad's own triangles).
bool drawn_in_view(vec3 position, vec3 previous, float display_size, GPU_Particle_Emitter em) {
    if (!leave_out_uncovered) return true;
    vec2 wh = vec2(image_size);
    Quad_View view = Quad_View(PVM, cam_r_p, cam_u_p, cam_f_p, wh, hq);
    return covers_pixel_centre(particle_quad(position, previous, display_size, em, view).position, wh, false);
}

int depth_key(vec3 position) {
    float d = length(position - camera_position_fixed);
    return 1 + clamp(int(round(254.0 * (d - min_dist) * inv_range_dist)), 0, 254);
}

vec4 display_color(uint slot) {
    return vec4(unpack_half_pair(particles[slot].display_color_xy), unpack_half_pair(particles[slot].display_color_zw));
}

// The light a particle at box coordinate c receives.
vec3 light_at(vec3 c, bool lit) {
    if (!lit) return vec3(emissive_injection);
    if (any(greaterThan(abs(c - 0.5), vec3(0.5)))) return vec3(1.0);   // outside the box: unshadowed, unlit
    vec3 shadow = textureLod(shadow_texture, c * lighting_quality_multiplier, 0.0).rgb;
    vec3 emission = textureLod(emission_texture, c, 0.0).rgb;
    return shadow + 2.0 * emission;
}

// The trail's colours move one element a frame: element i (each of its
// supersamples) takes the colour element i - 1 had, attenuated. Walking
// from the tail, every element is read before it is written.
void follow_trail(uint leader, int group) {
    if (part_trail_type != TRAIL_FOLLOW) return;
    int sub = max(part_trail_folding, 1);
    int master = max(1, group / sub);
    for (int i = master - 1; i >= 1; i--) {
        vec4 c = part_trail_color_attenuation * display_color(leader + uint(i - 1));
        for (int j = 0; j < sub; j++) set_display_color(leader + uint(i + j * master), c);
    }
}

void main() {
    int group = max(part_trail_group, 1);
    uint index = live_span_group(LINEAR_INVOCATION_INDEX(), group, group_count);
    if (index >= group_count) return;
    uint leader = index * uint(group);
    Pool_Particle p = particles[leader];
    if (!(p.lifetime > 0.0)) {
        for (int k = 0; k < group; k++) depth_keys[leader + uint(k)] = -1;
        if (group > 1) follow_trail(leader, group);
        return;
    }
    uint e = p.packed_bounciness_sliding & PARTICLE_EMITTER_MASK;
    GPU_Particle_Emitter em = emitters[e];

    float relative_life = saturate(p.current_lifetime / p.lifetime);
    vec4 base = particle_base_color(p, e, em, relative_life, gradient_array);
    vec3 c = (p.position - min_bounds) / (max_bounds - min_bounds);
    vec4 shown = vec4(base.rgb * light_at(c, (em.flags & EMITTER_LIT) != 0), base.a);
    set_display_color(leader, particle_display_color(shown, em, relative_life));
    vec2 od = unpack_half_pair(p.occlusion_displaysize);
    particles[leader].occlusion_displaysize = pack_half_pair(vec2(em.particles_occlusion, od.y));

    // Every slot's depth key, at its own place (the elements of a group are
    // of their leader's emitter).
    for (int k = 0; k < group; k++) {
        uint slot = leader + uint(k);
        vec3 position = k == 0 ? p.position : particles[slot].position;
        vec3 previous = k == 0 ? p.previous_position : particles[slot].previous_position;
        uint display_size = k == 0 ? p.occlusion_displaysize : particles[slot].occlusion_displaysize;
        const bool drawn = drawn_in_view(position, previous, unpack_half_pair(display_size).y, em);
        depth_keys[slot] = drawn ? depth_key(position) : -1;
    }
    if (group > 1) follow_trail(leader, group);
}
