#version 440 core
// Lights the live particles for this frame (their display colour) and
// computes every slot's depth key for the sort. One thread per trail group.
// Drawn in a view it is given (`leave_out_uncovered`), a particle whose quad
// covers no pixel centre gets no key: the sort, the corner pass and the
// drawing then leave it out, where its quad would only have been collapsed.
//
// A lit particle takes the light volume's light at its place and the
// scattered light of the first mip (times the scattering intensity), as the
// smoke there would. Inside smoke or fuel the direct light reaching it has
// been scattered by them: by the medium's cover of the particle
// (1 - exp(-optical depth of one voxel)) it takes the medium's colour (the
// smoke's colouring, the fuel's colour; the colours of coloured smoke) and
// the powder term of the volume's shading (the Beer-powder form
// 1 - exp(-2 d), which darkens the thin edges of smoke facing the light).
// Inside the opaque part of the flames (cooler than the translucency level)
// the particle takes the flames' colour by their cover times the flames'
// alpha; their hot translucent part only lights it through the mip. The
// lookups are dithered over frames by a sub-texel offset (an R2
// low-discrepancy sequence over the frame pairs, mirrored on odd frames) so
// that the trilinear steps of the coarse light volume average out.
//
// Trails: an element k steps behind its leader (Follow) shows the leader's
// colour as it was k steps ago (the step lasting delta_time), lit at the
// element's own place and attenuated by the colour attenuation per element
// (from the tail instead with the inverted ramp); the trail's supersamples
// share their element's colour. A sphere's points show the leader's colour
// lit where they are.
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
// The simulation's fields: smoke, temperature, fuel, flames (combustion) or
// density and colour (coloured smoke).
layout(binding = 3) uniform sampler3D volume_texture;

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
// The drawing's view, as the corner pass takes it.
uniform bool leave_out_uncovered;
uniform mat4 PVM;
uniform vec3 cam_f_p;
uniform vec3 cam_u_p;
uniform vec3 cam_r_p;
uniform float display_scale;
uniform ivec2 image_size;
uniform bool hq;

const int TRAIL_FOLLOW = 0;

void set_display_color(uint slot, vec4 c) {
    particles[slot].display_color_xy = pack_half_pair(c.xy);
    particles[slot].display_color_zw = pack_half_pair(c.zw);
}

// Whether a particle of emitter em, as the corner pass would draw it, can
// cover a pixel centre of the view: its quad's screen box holds one (the
// corner pass tests the quad's own triangles).
bool drawn_in_view(vec3 position, vec3 previous, float display_size, GPU_Particle_Emitter em) {
    if (!leave_out_uncovered) return true;
    vec2 wh = vec2(image_size);
    Quad_View view = Quad_View(PVM, cam_r_p, cam_u_p, cam_f_p, display_scale, wh, hq);
    return covers_pixel_centre(particle_quad(position, previous, display_size, em, view).position, wh, false);
}

int depth_key(vec3 position) {
    float d = length(position - camera_position_fixed);
    return 1 + clamp(int(round(254.0 * (d - min_dist) * inv_range_dist)), 0, 254);
}

// This frame's dither offset, in texels: frames 2n and 2n + 1 take opposite
// offsets, so a linear light is met exactly on average.
vec3 dither_offset() {
    const vec3 r2 = vec3(0.8191725134, 0.6710436067, 0.5497004779);   // 1 / g, 1 / g^2, 1 / g^3 (g^4 = g + 1)
    vec3 o = fract(0.5 + r2 * float(uint(frame_count) >> 1)) - 0.5;
    return (frame_oddness & 1) != 0 ? -o : o;
}

// What a particle at box coordinate c receives: the light (rgb) and the
// flames' veil over it (colour, cover).
struct Surroundings {
    vec3 light;
    vec4 veil;
};

Surroundings surroundings(vec3 c, bool lit) {
    Surroundings s;
    s.light = lit ? vec3(1.0) : vec3(emissive_injection);
    s.veil = vec4(0.0);
    if (any(greaterThan(abs(c - 0.5), vec3(0.5)))) return s;   // outside the box: unshadowed, nothing around

    vec3 d = dither_offset();
    vec3 shadow = textureLod(shadow_texture, c * lighting_quality_multiplier + d / vec3(textureSize(shadow_texture, 0)), 0.0).rgb;
    vec3 scattered = textureLod(emission_texture, c + d / vec3(textureSize(emission_texture, 0)), 0.0).rgb;
    vec4 v = textureLod(volume_texture, c, 0.0);

    float smoke = max(v.x, 0.0) * element_smoke_level;
    float fuel = 0.0;
    vec3 albedo;
    if (simulation_mode == SIMULATION_MODE_COMBUSTION) {
        albedo = smoke_albedo(gradient_array, max(v.x, 0.0), v.y);
        fuel = max(v.z, 0.0) * element_fuel_level;
        float flames = flames_amount(v) * element_flames_level;
        float cover = 1.0 - exp(-flames * flames_opacity_factor(v.y));
        s.veil = vec4(flames_color(gradient_array, v.y), saturate(flames_alpha) * cover);
    } else {
        albedo = saturate(v.yzw);
    }
    if (lit) {
        float depth = smoke + fuel;
        vec3 medium = depth > 1e-6 ? (smoke * albedo + fuel * color_fuel) / depth : vec3(1.0);
        float powder = mix(1.0, 1.0 - exp(-2.0 * depth), saturate(powder_intensity));
        vec3 direct = shadow * mix(vec3(1.0), medium * powder, 1.0 - exp(-depth));
        s.light = direct + scattering_intensity * scattered;
    }
    return s;
}

// The display colour of particle p's emitter colour at `position`, at the
// age `age` (seconds), the colour scaled by `ramp`.
vec4 lit_color(Pool_Particle p, uint e, GPU_Particle_Emitter em, vec3 position, float age, float ramp) {
    float relative_life = saturate(age / p.lifetime);
    vec4 base = particle_base_color(p, e, em, relative_life, gradient_array);
    Surroundings s = surroundings((position - min_bounds) / (max_bounds - min_bounds), (em.flags & EMITTER_LIT) != 0);
    vec4 shown = vec4(mix(base.rgb * s.light, s.veil.rgb, s.veil.a) * ramp, base.a);
    return particle_display_color(shown, em, relative_life);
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
    uint e = p.packed_bounciness_sliding & PARTICLE_EMITTER_MASK;
    GPU_Particle_Emitter em = emitters[e];

    // Elements of the trail: slot i + j x master is element i (its j-th
    // supersample); a sphere's points are all element 0.
    bool follow = part_trail_type == TRAIL_FOLLOW;
    int master = follow ? max(1, group / max(part_trail_folding, 1)) : group;
    bool inverted = part_trail_inverted_ramp > 0.5;
    for (int k = 0; k < group; k++) {
        uint slot = leader + uint(k);
        int element = follow ? k % master : 0;
        float behind = float(inverted ? master - 1 - element : element);
        float ramp = follow && behind > 0.0 ? pow(max(part_trail_color_attenuation, 0.0), behind) : 1.0;
        // The elements of a group are of their leader's emitter.
        vec3 position = k == 0 ? p.position : particles[slot].position;
        vec3 previous = k == 0 ? p.previous_position : particles[slot].previous_position;
        uint display_size = k == 0 ? p.occlusion_displaysize : particles[slot].occlusion_displaysize;
        float age = max(p.current_lifetime - float(element) * delta_time, 0.0);
        set_display_color(slot, lit_color(p, e, em, position, age, ramp));
        const bool drawn = drawn_in_view(position, previous, unpack_half_pair(display_size).y, em);
        depth_keys[slot] = drawn ? depth_key(position) : -1;
    }
    vec2 od = unpack_half_pair(p.occlusion_displaysize);
    particles[leader].occlusion_displaysize = pack_half_pair(vec2(em.particles_occlusion, od.y));
}
