#version 440 core
// Writes the display volume: the advected channels with the border ramps,
// the mask shapes and the density settings applied, after the volume
// post-process that volume_post_process chooses (motion blur, sharpening or
// dilation, per channel by the weights); the minimal programs
// (FULL_MASKING 0) skip the filter.
// The source is sampled at the target's cell centres, so source and target
// may differ in resolution: the upscaled programs are this same pass on the
// upscaled volume (read from the base volume with the fast upscaler).
//
// Where the scene's settings make a cell whose neighbourhood is all +0 come
// out +0 (no filter, no modulations, no shapes; see the host), the pass runs
// over the grid's tiles of 8^3 cells near some volume in lists made before
// it: MASK_OCCUPANCY marks the volume's blocks of 4^3 cells that hold any bit
// (a -0 too), MASK_TILES lists the tiles with a marked block within one
// block of them (the sample's reach), and MASK_OCCUPIED_TILES runs over
// those, one work group a tile, into an output that the host has cleared.
#include "shaders/Common/math.glinc"
#include "generated/enumerations.glinc"
#include "shaders/Rendering/Includes/masking.glinc"

layout(binding = 3) uniform sampler3D model_sdf0;
layout(binding = 4) uniform sampler3D model_sdf1;
layout(binding = 5) uniform sampler3D model_sdf2;
layout(binding = 6) uniform sampler3D model_sdf3;
layout(binding = 7) uniform sampler3D model_mask0;
layout(binding = 8) uniform sampler3D model_mask1;
layout(binding = 9) uniform sampler3D model_mask2;
layout(binding = 10) uniform sampler3D model_mask3;
uniform ivec3 size;
uniform float upscale;


// The mask shapes (on binding 0): the volume shows inside them only.
#define SDF_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0
#define SDF_OPS_BINDING 0
#define SDF_MODEL_UVW(p) ((p) * max(upscale, 1.0) / vec3(size))
#define SDF_MESH_THICKNESS_SLOT 2
#include "shaders/Common/library_SDF.glinc"

#ifndef FULL_MASKING
#define FULL_MASKING 1
#endif

// What a program specialized for a scene leaves out: the post-process filters
// other than MASK_POST_PROCESS (-1 keeps all), the modulations
// (MASK_MODULATIONS 0), the modulation sources whose bit of MASK_SOURCES is
// clear (bit c for source code c) and the mask shapes (MASK_SHAPES 0). By
// default all are in.
#ifndef MASK_POST_PROCESS
#define MASK_POST_PROCESS -1
#endif
#ifndef MASK_MODULATIONS
#define MASK_MODULATIONS 1
#endif
#ifndef MASK_SOURCES
#define MASK_SOURCES 0x3FFFF
#endif
#ifndef MASK_SHAPES
#define MASK_SHAPES 1
#endif
#define MASK_FILTER(type) (MASK_POST_PROCESS < 0 || MASK_POST_PROCESS == (type))
#define MASK_SOURCE(code) ((uint(MASK_SOURCES) & (1u << uint(code))) != 0u)

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume_in;
layout(binding = 0) writeonly uniform image3D volume_out;

uniform float time_in_seconds;
uniform float dt;
uniform vec4 weight_box;
uniform vec4 weight_gaussian;
uniform vec4 weight_max;
uniform vec4 weight_sharpen;
uniform vec4 weight_dilate;
uniform float smoke_density_scale;
uniform float smoke_density_min;
uniform float smoke_density_clamp;
uniform float fuel_density_scale;
uniform float fuel_density_min;
uniform float flames_density_scale;
uniform float flames_density_min;
uniform bool coloredSmokeMode;

layout(binding = 1) uniform sampler3D velocity_in;
layout(binding = 2) uniform sampler1DArray curves;   // Curve_Array_Texture: one 256-sample row per curve

uniform float max_temperature;
uniform float voxel_size;

#if defined(MASK_OCCUPANCY) || defined(MASK_TILES) || defined(MASK_OCCUPIED_TILES)
#define VOLUME_TILES_BINDING 2
#define VOLUME_TILES_MARK_NEGATIVE_ZERO 1
#include "shaders/Simulation/Includes/volume_tiles.glinc"
#endif

#include "shaders/Common/masks_mask.glinc"

#if FULL_MASKING
// The post-process filter, the one that volume_post_process names, per
// channel (smoke, temperature, fuel, flames) by the weights:
//   Motion_Blur  a line integral along the local velocity over the distance
//                the flow covers in `motionblur_intensity` of a step, plus
//                `motionblur_min_intensity` voxels, centred on the voxel:
//                box, Gaussian or maximum along the line by weight_box,
//                weight_gaussian and weight_max (1 or 0 per channel);
//   Sharpen      unsharp masking: the voxel plus its amount (weight_sharpen
//                arrives negated) times its difference from the 3^3 mean; a
//                negative amount blurs towards that mean. The alternative
//                technique keeps the result inside the 3^3 range (no halos);
//   Dilate       grey-scale morphology over a ball whose radius in voxels is
//                the amount (1 at 100 %): dilation (the maximum) for a
//                positive amount, erosion (the minimum) for a negative one, a
//                fractional radius blending the two whole radii around it;
//                the softness blends the result towards the ball's Gaussian mean.
// None leaves the volume as advected.
#define MOTION_BLUR_TAPS 4          // taps on each side of the voxel
#define MOTION_BLUR_MAX_LENGTH 32.0 // voxels
#define DILATE_MAX_RADIUS 5

vec4 sample_voxel(vec3 uvw, vec3 offset, vec3 texel) { return textureLod(volume_in, uvw + offset * texel, 0.0); }

vec4 motion_blurred(vec3 uvw, vec4 centre, vec3 texel) {
    vec3 velocity = textureLod(velocity_in, uvw, 0.0).xyz;
    float speed = length(velocity);
    // Voxels the flow covers in one step (the advection moves 100 dt v voxels).
    float covered = 100.0 * speed * dt;
    float blur = motionblur_intensity * (isinf(covered) || isnan(covered) ? 0.0 : covered) + motionblur_min_intensity;
    blur = clamp(blur, 0.0, MOTION_BLUR_MAX_LENGTH);
    if (blur <= 1e-4) return centre;
    vec3 along = speed > 1e-6 ? velocity / speed : vec3(0.0, 0.0, 1.0);
    vec4 box = vec4(0.0), gaussian = vec4(0.0), maximum = centre;
    float total = 0.0;
    const float taps = float(2 * MOTION_BLUR_TAPS);
    for (int k = -MOTION_BLUR_TAPS; k <= MOTION_BLUR_TAPS; k++) {
        float t = float(k) / taps;   // -1/2 .. 1/2 of the blur length
        vec4 s = sample_voxel(uvw, along * (t * blur), texel);
        float g = exp(-0.5 * sq(t * 4.0 / 1.5));   // sigma: 3/8 of the length
        box += s;
        gaussian += g * s;
        total += g;
        maximum = max(maximum, s);
    }
    box /= taps + 1.0;
    gaussian /= total;
    vec4 v = centre;
    v = mix(v, box, saturate(weight_box));
    v = mix(v, gaussian, saturate(weight_gaussian));
    v = mix(v, maximum, saturate(weight_max));
    return v;
}

vec4 sharpened(vec3 uvw, vec4 centre, vec3 texel) {
    vec4 mean = vec4(0.0), maximum = centre, minimum = centre;
    for (int z = -1; z <= 1; z++)
        for (int y = -1; y <= 1; y++)
            for (int x = -1; x <= 1; x++) {
                vec4 s = sample_voxel(uvw, vec3(x, y, z), texel);
                mean += s;
                maximum = max(maximum, s);
                minimum = min(minimum, s);
            }
    mean /= 27.0;
    vec4 v = centre - weight_sharpen * (centre - mean);
    return toggle_sharpening_technique ? clamp(v, minimum, maximum) : v;
}

// The ball's maximum and minimum at the whole radii r and r + 1, and its
// Gaussian mean at r + 1.
vec4 dilated(vec3 uvw, vec4 centre, vec3 texel) {
    vec4 radius = min(abs(weight_dilate), vec4(float(DILATE_MAX_RADIUS)));
    float reach = ceil(max(max(radius.x, radius.y), max(radius.z, radius.w)));
    if (reach <= 0.0) return centre;
    int r = int(reach);
    vec4 inner = floor(radius), frac = radius - inner;
    vec4 max_in = centre, max_out = centre, min_in = centre, min_out = centre;
    vec4 soft = vec4(0.0);
    float soft_total = 0.0;
    float sigma = max(0.5 * reach, 0.5);
    for (int z = -r; z <= r; z++)
        for (int y = -r; y <= r; y++)
            for (int x = -r; x <= r; x++) {
                float d = length(vec3(x, y, z));
                if (d > reach + 1e-3) continue;
                vec4 s = sample_voxel(uvw, vec3(x, y, z), texel);
                // Per channel: inside its whole radius, or its next one.
                bvec4 in_inner = lessThanEqual(vec4(d), inner + 1e-3);
                bvec4 in_outer = lessThanEqual(vec4(d), inner + 1.0 + 1e-3);
                max_in = mix(max_in, max(max_in, s), vec4(in_inner));
                min_in = mix(min_in, min(min_in, s), vec4(in_inner));
                max_out = mix(max_out, max(max_out, s), vec4(in_outer));
                min_out = mix(min_out, min(min_out, s), vec4(in_outer));
                float g = exp(-0.5 * sq(d / sigma));
                soft += g * s;
                soft_total += g;
            }
    vec4 grown = mix(max_in, max_out, frac);
    vec4 shrunk = mix(min_in, min_out, frac);
    vec4 v = mix(centre, mix(shrunk, grown, vec4(greaterThan(weight_dilate, vec4(0.0)))),
                 vec4(greaterThan(abs(weight_dilate), vec4(0.0))));
    vec4 mean = soft / max(soft_total, 1e-6);
    vec4 softened = mix(v, 0.5 * (v + mean), saturate(dilate_softness));
    return mix(centre, softened, vec4(greaterThan(abs(weight_dilate), vec4(0.0))));
}

// Each filter is a loop of at most one turn: the rasteriser runs a plain
// if's body even when its uniform condition is false, so the filters not
// chosen would cost their neighbourhood reads in every voxel.
vec4 filtered(vec3 uvw, vec4 centre) {
    vec3 texel = 1.0 / vec3(textureSize(volume_in, 0));
    vec4 v = centre;
    ONLY_WHERE(MASK_FILTER(VOLUME_POST_PROCESS_TYPE_MOTION_BLUR) &&
               volume_post_process == VOLUME_POST_PROCESS_TYPE_MOTION_BLUR) { v = motion_blurred(uvw, centre, texel); }
    ONLY_WHERE(MASK_FILTER(VOLUME_POST_PROCESS_TYPE_SHARPEN) && volume_post_process == VOLUME_POST_PROCESS_TYPE_SHARPEN) { v = sharpened(uvw, centre, texel); }
    ONLY_WHERE(MASK_FILTER(VOLUME_POST_PROCESS_TYPE_DILATE) && volume_post_process == VOLUME_POST_PROCESS_TYPE_DILATE) { v = dilated(uvw, centre, texel); }
    return v;
}
#endif

// ---- Modulations -------------------------------------------------------------

float curve_at(int row, float t) {
    int rows = textureSize(curves, 0).y;
    return textureLod(curves, vec2(saturate(t), float(clamp(row, 0, max(rows - 1, 0)))), 0.0).r;
}

// The modulation noise of slot k in [0, 1]: octaves weighted by the slot's
// per-octave curve, at the grid position p moved by the slot's position and
// scaled by its inverse size (in scene units), animated by its speed and
// scrolled upwards by its advection.
float modulation_noise(int k, vec3 p) {
    vec3 q = (p + modulation_noise_position[k].xyz) * voxel_size * modulation_noise_size[k];
    q.z -= modulation_noise_adv[k] * time_in_seconds;
    q = noise_animated_position(q, time_in_seconds * modulation_noise_speed[k]);
    int octaves = clamp(modulation_noise_octaves[k], 1, NOISE_MAX_OCTAVES);
    uint seed = uint(modulation_noise_seed[k]);
    float sum = 0.0, amplitude = 1.0, total = 0.0;
    for (int o = 0; o < octaves; o++) {
        float w = amplitude * curve_at(modulation_per_octave_ramp[k], octaves > 1 ? float(o) / float(octaves - 1) : 0.0);
        sum += w * noise_gradient3(q, seed + uint(o) * 0x9E3779B9u);
        total += amplitude;
        amplitude *= modulation_noise_gain[k];
        q = q * modulation_noise_lacunarity[k] + vec3(17.31, -9.17, 5.73);
    }
    return saturate(0.5 + 0.5 * (total > 0.0 ? sum / total : 0.0));
}

// The vorticity magnitude of the velocity at uvw (velocity units per voxel).
float vorticity_at(vec3 uvw) {
    vec3 t = 1.0 / vec3(textureSize(velocity_in, 0));
    vec3 dx = textureLod(velocity_in, uvw + vec3(t.x, 0, 0), 0.0).xyz - textureLod(velocity_in, uvw - vec3(t.x, 0, 0), 0.0).xyz;
    vec3 dy = textureLod(velocity_in, uvw + vec3(0, t.y, 0), 0.0).xyz - textureLod(velocity_in, uvw - vec3(0, t.y, 0), 0.0).xyz;
    vec3 dz = textureLod(velocity_in, uvw + vec3(0, 0, t.z), 0.0).xyz - textureLod(velocity_in, uvw - vec3(0, 0, t.z), 0.0).xyz;
    return 0.5 * length(vec3(dy.z - dz.y, dz.x - dx.z, dx.y - dy.x));
}

// A channel as a modulation reads it: temperature over the maximum temperature.
float channel_of(vec4 v, int channel) {
    if (channel == 1) return v.y / max_temperature;
    if (channel == 2) return v.z;
    if (channel == 3) return v.w;
    return v.x;
}

// The value of a source (Modulation_Source_Elements_Combustion) at a voxel:
// the channels as the earlier modulations left them, after the filter
// (post-processed) or as advected (pre-processed), the speed, the
// vorticity, the height in the domain, the mask shapes' depth (voxels
// inside), the noise or the constant.
float source_value(int code, int k, vec4 now, vec4 post, vec4 pre, vec3 uvw, vec3 p, float shapes) {
    if (code >= 0 && code <= 3) return channel_of(now, code);
    if (MASK_SOURCE(4) && code == 4) return length(textureLod(velocity_in, uvw, 0.0).xyz);
    if (MASK_SOURCE(5) && code == 5) return vorticity_at(uvw);
    if (code == 6) return uvw.z;
    if (code >= 7 && code <= 10) return channel_of(post, code - 7);
    if (code >= 11 && code <= 14) return channel_of(pre, code - 11);
    if (code == 15) return -shapes;
    if (MASK_SOURCE(16) && code == 16) return modulation_noise(k, p);
    if (code == 17) return modulation_constant_amplitude[k];
    return 0.0;
}

float remap_range(float x, float lo, float hi) { return hi != lo ? saturate((x - lo) / (hi - lo)) : (x >= hi ? 1.0 : 0.0); }

// Writes `value` into one channel by the operator (0 replace, 1 add, 2
// minimum, 3 maximum, 4 multiply) with the mask weight m.
float apply_operator(float c, float value, int op, float m) {
    if (op == 0) return mix(c, value, m);
    if (op == 1) return c + value * m;
    if (op == 2) return mix(c, min(c, value), m);
    if (op == 3) return mix(c, max(c, value), m);
    if (op == 4) return c * mix(1.0, value, m);
    return c;
}

// The modulations in slot order. The target code is target + 10 × operator;
// targets 0 smoke, 1 temperature, 2 flames, 3 fuel, 4 smoke and flames, 5
// all; codes of 100 and more are switched off.
vec4 modulate(vec4 v, vec4 pre, vec3 uvw, vec3 p, float shapes) {
    vec4 post = v;
    for (int k = 0; k < (MASK_MODULATIONS != 0 ? min(modulation_count, 4) : 0); k++) {
        int code = modulation_target_combustion[k];
        if (code < 0 || code >= 100) continue;
        int target = code % 10, op = code / 10;
        float s = source_value(modulation_source_combustion[k], k, v, post, pre, uvw, p, shapes);
        s = s * (1.0 + modulation_gain[k]) + modulation_bias[k];
        float t = curve_at(modulation_source_ramp[k], remap_range(s, modulation_source_min[k], modulation_source_max[k]));
        float intensity = mix(modulation_min_intensity[k], modulation_max_intensity[k], t);
        float m = 1.0;
        int mask = modulation_mask_source[k];
        if (mask > 0) {
            float ms = source_value(mask - 1, k, v, post, pre, uvw, p, shapes);
            float mt = curve_at(modulation_mask_ramp[k], remap_range(ms, modulation_mask_min[k], modulation_mask_max[k]));
            m = mix(modulation_target_mask_min[k], modulation_target_mask_max[k], mt);
        }
        bool smoke = target == 0 || target == 4 || target == 5;
        bool heat = (target == 1 || target == 5) && !coloredSmokeMode;
        bool flames = (target == 2 || target == 4 || target == 5) && !coloredSmokeMode;
        bool fuel = (target == 3 || target == 5) && !coloredSmokeMode;
        if (smoke) v.x = apply_operator(v.x, intensity, op, m);
        // Temperatures are written in kelvin; a factor stays a factor.
        if (heat) v.y = apply_operator(v.y, op == 4 ? intensity : intensity * max_temperature, op, m);
        if (fuel) v.z = apply_operator(v.z, intensity, op, m);
        if (flames) v.w = apply_operator(v.w, intensity, op, m);
    }
    return v;
}

void main() {
#if defined(MASK_OCCUPANCY)
    mark_blocks(size);
}
#elif defined(MASK_TILES)
    list_tiles(size, 1);
}
#else
#if defined(MASK_OCCUPIED_TILES)
    ivec3 cell = listed_tile_origin(size, true) + ivec3(gl_LocalInvocationID);
#else
    ivec3 cell = ivec3(gl_GlobalInvocationID);
#endif
    if (any(greaterThanEqual(cell, size))) return;
    vec3 uvw = (vec3(cell) + 0.5) / vec3(size);
    vec4 pre = textureLod(volume_in, uvw, 0.0);
    vec4 v = pre;
#if FULL_MASKING
    v = filtered(uvw, v);
#endif
    float u = max(upscale, 1.0);
    vec3 n = vec3(size) / u;
    vec3 p = uvw * n;   // base-grid voxels
    float shapes = -SDF_FAR;
    if (MASK_SHAPES != 0 && num_shapes > 0) shapes = sdf_program_distance(0, start_shapes, num_shapes, p, time_in_seconds);
    v = modulate(v, pre, uvw, p, shapes);
    v *= display_mask(uvw, shapes);

    v.x = max(v.x - smoke_density_min, 0.0) * smoke_density_scale;
    if (smoke_density_clamp > 0.0) v.x = min(v.x, smoke_density_clamp);
    if (!coloredSmokeMode) {
        v.z = max(v.z - fuel_density_min, 0.0) * fuel_density_scale;
        v.w = max(v.w - flames_density_min, 0.0) * flames_density_scale;
    }
    imageStore(volume_out, cell, max(v, vec4(0.0)));
}
#endif
