#version 440 core
// One light's contribution to the light volume: per lighting cell, the
// light's colour times the transmittance of the smoke between the cell and
// the light (a shadow ray through the volume, and through the shapes that
// cast shadows: the first render mip holds their occlusion above the smoke
// density it keeps apart). The first pass of a frame writes, every later
// pass adds to what the earlier lights left.
//
// Alpha holds the density the emissive masking compares with its reference:
// the smoke around the cell at three scales (the 4-, 8- and 16-voxel mips
// for the high, medium and low frequencies), weighted by the shading's
// frequency contributions and normalised by their sum.
//
// Options of a pass:
//   no_raymarch_mips  shadows from the full-resolution volume only (no soft
//                     shadows from the coarse mips)
//   pure_shadow       the light volume holds the transmittance alone, white,
//                     whatever the light's colour, cone and falloff
//   occlusion_cache   the second lighting of the shapes' shadow image: only
//                     the shapes and particles occlude, the smoke does not
//   upscale, inverse_upscale  volume voxels per grid voxel and its inverse
//   skip_empty        the shadow ray leaves out the samples that the skip map
//                     (unit 11) shows can read nothing: blocks far enough
//                     from any smoke, or from any shadow-casting shape, for
//                     every texel the sample's filter reaches to be empty
//   shapes_occlude    any shape or particle casts a shadow (without, the
//                     shapes' term is zero and is not sampled)
//   force_complete_lighting  particles or meshes take light from the light
//                     volume too, wherever they are: the cells the smoke does
//                     not read hold the complete light arriving there, not
//                     shaped by the smoke's scattering (powder and the phase
//                     towards the camera), which would darken a particle or
//                     a mesh in the open
//
// A program specialized for one light (specialize_program) is given its
// kind, LIGHT_KIND (a LIGHT_MODE_* value), and LIGHTING_COMPLETE 0 when
// force_complete_lighting is off, so that the code of the other kinds drops
// out of it; the general program reads light_mode.
//
// With density_pass (compiled in with LIGHT_DENSITY_PASS 1), the program
// copies the smoke density of the volume at unit 0 (its first channel) into
// density_out, a texel each: the lights' passes then read the density from
// that single-channel copy, whose filtered fetches cost less than the four
// channels of the volume's.
//
// The lights' passes of a frame can run over a list of the light volume's
// work groups (8^3 cells) alone, the groups whose cells anything reads once
// blurred: a program compiled with LIGHT_GROUP_LIST 1 takes its group from
// groups[] (x, y, z packed 10 bits each) by its work group's index, for an
// indirect dispatch of the list's length. The list is made in two passes
// (LIGHT_GROUPS_PASS):
//   1  every live particle of the pool (binding 0) marks, in group_marks[],
//      the groups of the cells within `group_reach` of its cell (the cells its
//      light is filtered from, and the blur's taps around them)
//   2  a group a thread: a group marked, or one of whose skip-map blocks
//      (unit 11) lies within `group_skip_reach` blocks of one the march reads,
//      joins the list; with all_groups, every group does
#include "shaders/Rendering/Includes/common.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

#ifdef LIGHT_KIND
#define LIGHT_IS(mode) (LIGHT_KIND == (mode))
#else
#define LIGHT_IS(mode) (light_mode == (mode))
#endif
#ifndef LIGHTING_COMPLETE
#define LIGHTING_COMPLETE 1
#endif
#if defined(LIGHT_DENSITY_PASS)
#define DENSITY_PASS (LIGHT_DENSITY_PASS != 0)
#elif defined(LIGHT_KIND)
#define DENSITY_PASS false
#else
#define DENSITY_PASS density_pass
#endif

layout(binding = 0) uniform sampler3D volume;
layout(binding = 1) uniform sampler3D mip0;
layout(binding = 2) uniform sampler3D mip1;
layout(binding = 3) uniform sampler3D mip2;
layout(binding = 4) uniform sampler3D mip3;
layout(binding = 6) uniform sampler3D shadow_previous;
layout(binding = 7) uniform sampler2D sky_palette;
layout(binding = 9) uniform sampler3D mip0_density;
layout(binding = 10) uniform sampler3D occupancy;   // blocks of 2^3 voxels that hold anything (Mip0_Adv)
layout(binding = 11) uniform sampler3D skip_map;    // Shadow_Skip: distances in blocks of 4^3 voxels
layout(binding = 0, rgba16f) writeonly uniform image3D shadow_out;
layout(binding = 3, r16f) writeonly uniform image3D density_out;

#ifndef LIGHT_GROUP_LIST
#define LIGHT_GROUP_LIST 0
#endif
#ifndef LIGHT_GROUPS_PASS
#define LIGHT_GROUPS_PASS 0
#endif
#if LIGHT_GROUPS_PASS == 1
#include "shaders/Common/GPU_particles.glinc"
layout(std430, binding = 0) readonly buffer Pool { Pool_Particle particles[]; };
#endif
#if LIGHT_GROUPS_PASS != 0
layout(std430, binding = 1) buffer Group_Marks { uint group_marks[]; };
// The indirect dispatch's group counts, then the list.
layout(std430, binding = 2) buffer Group_List { uint list_groups[3]; uint groups[]; };
#elif LIGHT_GROUP_LIST != 0
layout(std430, binding = 2) readonly buffer Listed_Groups { uint list_groups[3]; uint groups[]; };
#endif
uniform ivec3 group_count;   // the light volume's work groups along x, y and z
uniform ivec3 light_cells;   // the lighting cells along x, y and z
uniform int particles_count;
uniform vec3 min_bounds;
uniform vec3 max_bounds;
uniform int group_reach;        // in cells
uniform int group_skip_reach;   // in blocks of the skip map
uniform bool all_groups;

uniform bool initial_pass;
uniform bool force_complete_lighting;
uniform int light_mode;
uniform int quality_multiplier;
uniform float shadowing_intensity;
uniform float shapes_shadowing_intensity;
uniform float max_shadow_density;
uniform float spread;
uniform vec3 extinction_color;
uniform vec3 light_position;
uniform vec3 light_color;
uniform float light_bulb_size;
uniform float light_cone_ramp;
uniform float opening_angle;
uniform float opening_angle_pen;
uniform vec3 dir;
uniform vec3 ambient_color;
uniform float ambient_shadowing;
uniform float ambient_inherit_sky;
uniform vec3 viewdir;
uniform int mopf_octaves;
uniform float mopf_attenuation;
uniform float mopf_contribution;
uniform float mopf_phase_attenuation;
uniform float mopf_phase_excentricity;
uniform float light_inherit_sun;
uniform vec3 viewpos;
uniform vec3 ambient_occlusion_color;
uniform float powder_intensity;
uniform bool no_raymarch_mips;
uniform bool pure_shadow;
uniform bool occlusion_cache;
uniform bool skip_empty;
uniform bool shapes_occlude;
uniform bool density_pass;
uniform float upscale;
uniform float inverse_upscale;
uniform float masking_low_freq;
uniform float masking_med_freq;
uniform float masking_hi_freq;
uniform float masking_normalization;

// The smoke density at a voxel position, as the shadows see it.
float shadow_density(vec3 p, vec3 size) {
    float s = max(textureLod(volume, clamp(p, vec3(0.5), size - 0.5) / size, 0.0).r, 0.0);
    return max_shadow_density > 0.0 ? min(s, max_shadow_density) : s;
}

// The shadow-casting shapes' occlusion at a voxel position.
float shape_occlusion(vec3 p, vec3 size) {
    vec3 uvw = clamp(p, vec3(0.5), size - 0.5) / size;
    return max(textureLod(mip0, uvw, 0.0).a - textureLod(mip0_density, uvw, 0.0).r, 0.0);
}

// The smoke density the shadows see at p averaged over a ball of the given
// radius in voxels: a cone of that growing radius towards the light makes
// the shadows softer with their distance from what casts them. The mips
// hold the mean smoke of blocks of 4, 8 and 16 voxels (the smoke alone: the
// shapes' occlusion is added sharply on its own); a radius between two
// block sizes mixes the two.
//
// The filter's regime of a radius: 0 the volume alone, 1 the volume and the
// 4-voxel mip, 2 the 4- and 8-voxel mips, 3 the 8- and 16-voxel ones, 4 the
// 16-voxel mip alone.
int filter_regime(float radius) {
    if (radius <= 1.0 || no_raymarch_mips) return 0;
    float level = log2(radius);
    return level < 2.0 ? 1 : level < 3.0 ? 2 : level < 4.0 ? 3 : 4;
}

// The density at p for a radius of the given regime. The regime is a
// constant where a program specialized for its light marches (march_smoke),
// so that each of its loops samples only the levels it mixes: a branch on a
// value that varies between the threads would sample every level at every
// step.
float soft_shadow_density(vec3 p, float radius, vec3 size, const int regime) {
    if (regime == 0) return shadow_density(p, size);
    vec3 uvw = clamp(p, vec3(0.5), size - 0.5) / size;
    float level = log2(radius);
    float s;
    if (regime == 1) {
        s = mix(shadow_density(p, size), textureLod(mip1, uvw, 0.0).a, level * 0.5);
    } else if (regime == 2) {
        s = mix(textureLod(mip1, uvw, 0.0).a, textureLod(mip2, uvw, 0.0).a, level - 2.0);
    } else if (regime == 3) {
        s = mix(textureLod(mip2, uvw, 0.0).a, textureLod(mip3, uvw, 0.0).a, level - 3.0);
    } else {
        s = textureLod(mip3, uvw, 0.0).a;
    }
    s = max(s, 0.0);
    return max_shadow_density > 0.0 ? min(s, max_shadow_density) : s;
}

// The skip map's distance, in voxels, from the block of a voxel position
// to the nearest smoke (x) and shadow-casting shape (y), along any axis:
// none of it lies nearer. A block k blocks from the nearest one that holds
// anything is (k - 1) blocks of 4 voxels from it.
struct Skip_Block {
    ivec3 block;
    vec2 clear;
};

vec2 skip_clearance(inout Skip_Block cache, vec3 x) {
    ivec3 b = clamp(ivec3(floor(x * 0.25)), ivec3(0), textureSize(skip_map, 0) - 1);
    if (b != cache.block) {
        cache.block = b;
        cache.clear = max(texelFetch(skip_map, b, 0).rg - 1.0, vec2(0.0)) * 4.0;
    }
    return cache.clear;
}

// Where the ray from p along l leaves the cached block, a hundredth of a
// voxel early: the samples before it lie in the block.
float block_exit(Skip_Block cache, vec3 p, vec3 l) {
    vec3 d = mix(l, vec3(1e-12), lessThan(abs(l), vec3(1e-12)));
    vec3 lo = vec3(cache.block) * 4.0;
    vec3 t = max((lo - p) / d, (lo + 4.0 - p) / d);
    return min(t.x, min(t.y, t.z)) - 0.01;
}

// How far, in voxels, a sample's filter reaches into the grid: a texel of
// a level of span s voxels (the grid's size over the level's) is read from
// within s of its centre and holds voxels within 1.5 s of it; the sample
// position is clamped by up to half a voxel.
float level_reach(sampler3D level, vec3 size) {
    vec3 span = size / vec3(max(textureSize(level, 0), ivec3(1)));
    return 2.5 * max(span.x, max(span.y, span.z)) + 1.0;
}

// The reach of soft_shadow_density's sample at a cone radius, which grows
// with it: the levels it mixes there (reach.x the volume alone, then the
// 4-, 8- and 16-voxel mips).
float smoke_reach(float radius, vec4 reach) {
    if (radius <= 1.0 || no_raymarch_mips) return reach.x;
    float level = log2(radius);
    if (level < 2.0) return reach.y;
    if (level < 3.0) return reach.z;
    return reach.w;
}

// The smoke samples of a shadow ray from t on whose filter is of the given
// regime (see soft_shadow_density): their density times their width, into
// od. The regime grows along the ray (the cone widens), so a ray is marched
// by one segment per regime, each after the one before; false when the
// segment ends at a sample of a wider filter, true at the ray's end. A
// regime of -1 takes every sample, each by its own regime (the general
// program, whose loop samples every level at every step).
//
// The shapes are sampled at every voxel. The smoke is too while the cone
// is narrow; once it reads the 8- and 16-voxel mips alone (a radius of 8
// voxels or more), what it reads is smooth over a quarter of its radius, and
// one sample stands for that many voxels (at most eight), taken at their
// middle. With skip_empty, the ray steps over the samples in a block whose
// distance from anything the skip map holds is beyond their filters'
// reach: they would add nothing. The samples taken stay where they are, so
// the sum is the one without skipping.
bool march_smoke(const int regime, vec3 p, vec3 l, float t_end, vec3 size, vec4 reach, bool skipping,
                 inout Skip_Block cache, inout float t, inout float od) {
    while (t + 0.5 < t_end) {
        float n = no_raymarch_mips ? 1.0 : clamp(floor(spread * t * 0.25), 1.0, 8.0);
        n = min(n, ceil(t_end - t - 0.5));
        float middle = t + 0.5 * n;
        vec3 x = p + middle * l;
        if (skipping) {
            float clear = skip_clearance(cache, x).x;
            float exit = block_exit(cache, p, l);
            if (clear >= smoke_reach(spread * max(exit, middle), reach)) {
                // This sample and the next ones of the same width whose
                // middles lie in the block, or nearer than the distance
                // within which the widest filter reaches nothing, or
                // this one's while the cone keeps to its levels (a voxel
                // short of the next), add nothing: step over them. The
                // width stays below where it would grow (a voxel short
                // of it) and short of the ray's end, where it shrinks.
                float radius = spread * middle;
                float levels = no_raymarch_mips || spread <= 0.0 ? 1e30
                               : radius <= 1.0                  ? 1.0 / spread
                               : radius < 4.0                   ? 4.0 / spread
                               : radius < 8.0                   ? 8.0 / spread
                                                                : 1e30;
                float within = min(middle + clear - smoke_reach(radius, reach), levels - 1.0);
                float past = max(max(exit, middle + clear - reach.w), within);
                float grows = no_raymarch_mips || n >= 8.0 || spread <= 0.0 ? 1e30 : 4.0 * (n + 1.0) / spread;
                float before = min(past - 0.5 * n, min(grows - 1.0, t_end - n - 1.0));
                t += n * max(ceil((before - t) / n), 1.0);
                continue;
            }
        }
        // A sample of a wider filter: the next segment's.
        int sample_regime = filter_regime(spread * middle);
        if (regime >= 0 && sample_regime != regime) return false;
        od += soft_shadow_density(x, spread * middle, size, regime >= 0 ? regime : sample_regime) * n;
        t += n;
    }
    return true;
}

// Optical depth from p towards l over at most `distance` voxels, inside the
// volume: the shapes' occlusion and the smoke's density times the shadowing
// intensity.
float optical_depth(vec3 p, vec3 l, float distance, vec3 size) {
    vec2 span = ray_box(p, l, vec3(0.0), size);
    float t_end = min(span.y, distance);
    float od = 0.0;
    float shapes = 0.0;
    Skip_Block cache = Skip_Block(ivec3(-1), vec2(0.0));
    // A map of another size than the grid's blocks (not made for it) skips nothing.
    bool skipping = skip_empty && textureSize(skip_map, 0) == (ivec3(size) + 3) / 4;
    if (shapes_occlude) {
        // The mip's texels are read from within their span of their centre,
        // the position clamped by half a voxel.
        vec3 span0 = size / vec3(max(textureSize(mip0, 0), ivec3(1)));
        float reach = max(span0.x, max(span0.y, span0.z)) + 1.0;
        float t = 0.5;
        while (t < t_end) {
            // The shapes that cast shadows (their occlusion already scaled by
            // their shadowing intensity, none without it) and the lit particles
            // that do.
            vec3 x = p + t * l;
            float clear = skipping ? skip_clearance(cache, x).y : 0.0;
            if (skipping && clear >= reach) {
                // On to the first sample (at a half voxel) past the block
                // and past the distance within which the samples' filters
                // still reach nothing (a step of t moves a sample at most
                // as far along each axis).
                float past = max(block_exit(cache, p, l), t + clear - reach);
                t = max(t + 1.0, ceil(past - 0.5) + 0.5);
                continue;
            }
            shapes += shape_occlusion(x, size);
            t += 1.0;
        }
    }
    if (!occlusion_cache) {
        vec4 reach = vec4(2.0, level_reach(mip1, size), level_reach(mip2, size), level_reach(mip3, size));
        cache.block = ivec3(-1);
        // t: the start of the voxels not yet counted; the unit samples
        // stand at t + 0.5, t + 1.5, ... while they are under t_end.
        float t = 0.0;
#ifdef LIGHT_KIND
        // One segment per regime, each from where the one before stopped
        // (the regime only grows along a ray: the sample middles do).
        if (!march_smoke(0, p, l, t_end, size, reach, skipping, cache, t, od) &&
            !march_smoke(1, p, l, t_end, size, reach, skipping, cache, t, od) &&
            !march_smoke(2, p, l, t_end, size, reach, skipping, cache, t, od) &&
            !march_smoke(3, p, l, t_end, size, reach, skipping, cache, t, od))
            march_smoke(4, p, l, t_end, size, reach, skipping, cache, t, od);
#else
        march_smoke(-1, p, l, t_end, size, reach, skipping, cache, t, od);
#endif
    }
    return od * shadowing_intensity + shapes;
}

// The Henyey-Greenstein phase function of excentricity g for the cosine mu
// of the scattering angle, scaled so that the isotropic one is 1.
float henyey_greenstein(float g, float mu) {
    float d = 1.0 + g * g - 2.0 * g * mu;
    return (1.0 - g * g) / (d * sqrt(max(d, 1e-8)));
}

// The part of a light that the cell scatters towards the camera after the
// smoke's optical depth `depth` (per colour) towards the light in direction
// l: without octaves, plain extinction; with them, the multiple-scattering
// approximation of a sum of octaves, each attenuated less (`mopf_attenuation`
// per octave), contributing less (`mopf_contribution`) and scattering more
// evenly (`mopf_phase_attenuation` of the excentricity) than the one
// before. The sum is divided by the octaves' contributions, so that light
// through no smoke with an isotropic phase stays the light's colour.
vec3 multiple_scattering(vec3 depth, vec3 l, vec3 to_camera) {
    if (mopf_octaves <= 0) return exp(-depth);
    float mu = dot(-l, to_camera);   // the light's way on against the way to the camera
    vec3 sum = vec3(0.0);
    float weights = 0.0;
    float a = 1.0, b = 1.0, c = 1.0;
    for (int k = 0; k < min(mopf_octaves, 64); k++) {
        sum += b * henyey_greenstein(mopf_phase_excentricity * c, mu) * exp(-depth * a);
        weights += b;
        a *= mopf_attenuation;
        b *= mopf_contribution;
        c *= mopf_phase_attenuation;
    }
    return weights > 0.0 ? sum / weights : exp(-depth);
}

// The light arriving through the optical depth `depth`: shaped by the
// smoke's scattering, or plain extinction (`complete`) where particles and
// meshes take it rather than the smoke.
vec3 scattered_transmittance(vec3 depth, vec3 l, vec3 to_camera, bool complete) {
    if (complete) return exp(-depth);
    // Powder: light entering the smoke is scattered forward before the cell
    // sees it (the Beer-powder term 1 - exp(-2 d) of the depth d towards the light).
    vec3 powder = mix(vec3(1.0), 1.0 - exp(-2.0 * depth), saturate(powder_intensity));
    return powder * multiple_scattering(depth, l, to_camera);
}

// Whether the volume takes light from the lighting cell around uvw: the
// march samples the light volume where anything is (smoke, fuel, flames or
// heat), its filter reaching two voxels round it, so from a cell in a block
// next to one that holds anything.
//
// The skip map's occupancy (its third channel) marks each of its blocks
// (two blocks of the occupancy a side) that has an occupied block within
// one of its own: in a block it leaves unmarked, none of the 27 blocks
// around the cell's is occupied, and the cell's own block answers alone.
bool volume_reads(vec3 uvw, vec3 size) {
    ivec3 n = textureSize(occupancy, 0);
    ivec3 c = ivec3(uvw * vec3(n));
    int r = 1;
    ivec3 blocks = textureSize(skip_map, 0);
    if (skip_empty && blocks == (ivec3(size) + 3) / 4 && n * 2 == ivec3(size) &&
        texelFetch(skip_map, clamp(c / 2, ivec3(0), blocks - 1), 0).b > 0.0)
        r = 0;
    for (int z = -r; z <= r; z++)
        for (int y = -r; y <= r; y++)
            for (int x = -r; x <= r; x++)
                if (texelFetch(occupancy, clamp(c + ivec3(x, y, z), ivec3(0), n - 1), 0).r > 0.0) return true;
    return false;
}

#if LIGHT_GROUPS_PASS == 1
void main() {
    // The work groups laid out in rows (x, then y), 512 slots each.
    uint i = (gl_WorkGroupID.x + gl_NumWorkGroups.x * gl_WorkGroupID.y) * 512u + gl_LocalInvocationIndex;
    if (i >= uint(max(particles_count, 0)) || i >= uint(particles.length())) return;
    if (!(particles[i].lifetime > 0.0)) return;
    vec3 c = (particles[i].position - min_bounds) / max(max_bounds - min_bounds, vec3(1e-6));
    if (any(greaterThan(abs(c - 0.5), vec3(0.5)))) return;   // outside the box: it reads no light
    ivec3 cell = clamp(ivec3(floor(c * vec3(light_cells))), ivec3(0), light_cells - 1);
    ivec3 lo = clamp((cell - group_reach) / 8, ivec3(0), group_count - 1);
    ivec3 hi = clamp((cell + group_reach) / 8, ivec3(0), group_count - 1);
    // A mark is stored where it is not set yet: the particles of a group
    // mostly find it set, and stores of the same word from every thread
    // would contend for it.
    for (int z = lo.z; z <= hi.z; z++)
        for (int y = lo.y; y <= hi.y; y++)
            for (int x = lo.x; x <= hi.x; x++) {
                int g = (z * group_count.y + y) * group_count.x + x;
                if (group_marks[g] == 0u) group_marks[g] = 1u;
            }
}
#elif LIGHT_GROUPS_PASS == 2
void main() {
    ivec3 g = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(g, group_count))) return;
    bool listed = all_groups || group_marks[(g.z * group_count.y + g.y) * group_count.x + g.x] != 0u;
    if (!listed) {
        // The skip map's blocks under the group's cells: the blue channel is
        // the distance in blocks to the nearest one the march reads.
        int span = 8 * max(quality_multiplier, 1) / 4;
        ivec3 blocks = textureSize(skip_map, 0);
        ivec3 lo = g * span, hi = min(lo + span, blocks);
        for (int z = lo.z; z < hi.z && !listed; z++)
            for (int y = lo.y; y < hi.y && !listed; y++)
                for (int x = lo.x; x < hi.x && !listed; x++)
                    listed = texelFetch(skip_map, ivec3(x, y, z), 0).b <= float(group_skip_reach);
    }
    if (listed) groups[atomicAdd(list_groups[0], 1u)] = uint(g.x) | (uint(g.y) << 10) | (uint(g.z) << 20);
}
#else
void main() {
    if (DENSITY_PASS) {
        ivec3 voxel = ivec3(gl_GlobalInvocationID);
        if (all(lessThan(voxel, imageSize(density_out))))
            imageStore(density_out, voxel, vec4(texelFetch(volume, voxel, 0).r));
        return;
    }
#if LIGHT_GROUP_LIST != 0
    uint entry = groups[gl_WorkGroupID.x];
    ivec3 cell = ivec3(entry & 1023u, (entry >> 10) & 1023u, entry >> 20) * 8 + ivec3(gl_LocalInvocationID);
#else
    ivec3 cell = ivec3(gl_GlobalInvocationID);
#endif
    int q = max(quality_multiplier, 1);
    ivec3 extent = imageSize(shadow_out) / q;
    if (any(greaterThanEqual(cell, extent))) return;
    vec3 size = vec3(textureSize(volume, 0));
    float up = upscale > 0.0 ? upscale : 1.0;
    vec3 p = (vec3(cell) + 0.5) * float(q) * up;   // volume voxels
    vec3 to_camera = viewpos * up - p;
    to_camera = dot(to_camera, to_camera) > 1e-12 ? normalize(to_camera) : -normalize(viewdir);
    // Optical depths are counted per grid voxel.
    float per_voxel = inverse_upscale > 0.0 ? inverse_upscale : 1.0;

    vec3 light = vec3(0.0);
    bool complete = LIGHTING_COMPLETE != 0 && force_complete_lighting &&
                    !volume_reads((vec3(cell) + 0.5) / vec3(extent), size);
    if (LIGHT_IS(LIGHT_MODE_DIRECTIONAL)) {
        vec3 l = normalize(dir);
        vec3 c = pure_shadow ? vec3(1.0) : sun_inherited_color(light_color, light_inherit_sun, sky_palette, l);
        light = c * scattered_transmittance(optical_depth(p, l, 1e30, size) * per_voxel * extinction_color, l,
                                            to_camera, complete);
    } else if (LIGHT_IS(LIGHT_MODE_POINT) || LIGHT_IS(LIGHT_MODE_SPOT)) {
        vec3 to_light = light_position * up - p;
        float d = length(to_light);
        vec3 l = d > 0.0 ? to_light / d : vec3(0.0, 0.0, 1.0);
        float cone = LIGHT_IS(LIGHT_MODE_SPOT) ? spot_cone(-to_light, dir, opening_angle, opening_angle_pen,
                                                                light_cone_ramp)
                                                   : 1.0;
        float falloff = light_falloff(max(d * per_voxel - light_bulb_size, 0.0));
        vec3 c = pure_shadow ? vec3(1.0) : light_color * cone * falloff;
        light = c * scattered_transmittance(optical_depth(p, l, d, size) * per_voxel * extinction_color, l, to_camera,
                                            complete);
    } else if (LIGHT_IS(LIGHT_MODE_AMBIENT)) {
        // Occlusion by the smoke around the cell, from the coarse mips.
        vec3 uvw = p / size;
        float around = 2.0 * textureLod(mip1, uvw, 0.0).a + 4.0 * textureLod(mip2, uvw, 0.0).a +
                       8.0 * textureLod(mip3, uvw, 0.0).a;
        float visible = exp(-around * shadowing_intensity);
        vec3 sky = textureLod(sky_palette, vec2(0.5, 0.75), 0.0).rgb;
        vec3 inherit = mix(vec3(1.0), sky, saturate(ambient_inherit_sky));
        vec3 color = pure_shadow ? vec3(1.0) : ambient_color * inherit;
        // The occluded part of the ambient light takes the occlusion colour.
        vec3 occluded = pure_shadow ? vec3(0.0) : ambient_occlusion_color * inherit;
        light = mix(color, mix(occluded, color, visible), saturate(ambient_shadowing));
    }
    vec3 previous = initial_pass ? vec3(0.0) : texelFetch(shadow_previous, cell, 0).rgb;

    // The emissive masking's density, coarse to fine.
    vec3 uvw = clamp(p, vec3(0.5), size - 0.5) / size;
    float masking = (masking_low_freq * textureLod(mip3, uvw, 0.0).a + masking_med_freq * textureLod(mip2, uvw, 0.0).a +
                     masking_hi_freq * textureLod(mip1, uvw, 0.0).a) *
                    masking_normalization;
    imageStore(shadow_out, cell, vec4(previous + light, masking));
}
#endif
