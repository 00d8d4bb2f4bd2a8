#version 440 core
// The ground plane below the volume. The base pass (light_mode 99) lays the
// ground's own colour (unlit) or, lit, the glow the volume scatters down onto
// it (the scattering mip at the volume's floor, fading outside its
// footprint) over the target where the camera ray meets the plane; each
// light pass then adds the ground's colour times that light, shadowed by the
// smoke between the ground and the light; the last light pass fades the
// ground into the sky's horizon colour where the rays graze it. The grid
// style draws its lines over the fixed grid colour. Pixels whose ray misses
// the ground keep the target's colour.
//
// A program specialized for one pass (specialize_program) is given its
// light_mode as GROUND_PASS and its ground_style as GROUND_STYLE, so that the
// code of the other passes and styles drops out of it; the general program
// reads the uniforms. A program given GROUND_LIGHT_COUNT and the kinds of the
// scene's lights in order (GROUND_LIGHTS, below) runs all the passes in one:
// it lays the base and adds each light of ground_lights in turn, in the
// arithmetic of the passes one after the other, without writing the image
// and reading it back between them.
//
// The ground's transmittance towards a light depends on the point of the
// plane alone, not on the camera: where the light's rays through the volume
// meet the plane in a bounded area, GROUND_SHADOW_MAP's program marches them
// once per texel of a map over that area (a layer of ground_map a light),
// and the passes read the map instead of marching from every pixel. A light
// pass takes its map's area as ground_map_pass_area (origin in the plane,
// texels per voxel, layer; a negative layer marches) and its size in texels
// as ground_map_pass_size; the single pass takes them per light
// (ground_map_area, ground_map_size), with GROUND_LIGHT's third argument
// saying whether the light has a map. A map's march steps over the stretches
// that the skip map (shadow_skip: per block of 4^3 voxels the distance in
// blocks to the nearest smoke and shadow-casting shape) shows too far from
// anything for its samples' filters to reach, where ground_map_skip (or
// GROUND_MAP_SKIP) says the map is this volume's. What of a light is the
// same at every point of the plane (its colours, light_colors) a map's pass
// works out once too, into ground_light_colors at the light's
// ground_light_slot, and the single pass reads it there for the lights
// with maps.
#include "shaders/Rendering/Includes/types_raymarch.glinc"
#include "shaders/Rendering/Includes/common.glinc"
#include "shaders/Rendering/Includes/skybox.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler3D volume;
layout(binding = 1) uniform sampler3D mip0;
layout(binding = 2) uniform sampler3D mip1;
layout(binding = 3) uniform sampler2D previous;
layout(binding = 4) uniform sampler2D sky_palette;
layout(binding = 5) uniform sampler3D mip0_density;   // the smoke alone at the first mip's size
layout(binding = 6) uniform sampler2DArray ground_map;
layout(binding = 7) uniform sampler3D shadow_skip;
uniform bool ground_map_skip;
#ifdef GROUND_MAP_SKIP
#define MAP_SKIP (GROUND_MAP_SKIP != 0)
#else
#define MAP_SKIP ground_map_skip
#endif
// The general program makes the maps too, where shadow_map_pass says so.
#if !defined(GROUND_PASS) && !defined(GROUND_LIGHT_COUNT)
#define GROUND_MAPS_AND_PASSES
#endif
#if defined(GROUND_SHADOW_MAP) || defined(GROUND_MAPS_AND_PASSES)
layout(binding = 1, rg32f) writeonly uniform image2DArray ground_map_out;
layout(std430, binding = 2) writeonly buffer Ground_Light_Colors { vec4 ground_light_colors[]; };
uniform int ground_light_slot;
#elif defined(GROUND_LIGHT_COUNT) && GROUND_LIGHT_COUNT > 0
// Read as a uniform block: its places are constants, read once for all.
layout(std140, binding = 2) uniform Ground_Light_Colors { vec4 ground_light_colors[2 * GROUND_LIGHT_COUNT]; };
#endif
#ifndef GROUND_SHADOW_MAP
// Stored in the format of the texture bound: the render targets' RGBA32F or
// the export's RGBA16F.
layout(binding = 0) writeonly uniform image2D target;
#endif
uniform bool shadow_map_pass;

uniform float ground_distance;
uniform float ground_scale;
uniform vec3 ground_grid_color;
uniform vec3 ground_primary;
uniform vec3 ground_secondary;
uniform vec3 ground_axis_x;
uniform vec3 ground_axis_y;
uniform vec3 ground_major_grid;
uniform vec3 ground_minor_grid;
uniform float ground_axis_thickness;
uniform float ground_major_thickness;
uniform float ground_minor_thickness;
uniform float ground_grid_smoothing;
uniform float ground_shadow;
uniform int ground_style;
uniform float ground_lit_radius;
uniform float shadowing_intensity;
uniform int light_mode;
uniform bool unlit;
uniform int shadow_pass;
uniform ivec2 pixel_offset;
uniform vec3 light_position;
uniform vec3 light_color;
uniform float light_bulb_size;
uniform float light_cone_ramp;
uniform float opening_angle;
uniform float opening_angle_pen;
uniform vec3 light_dir;
uniform vec3 ambient_color;
uniform float ambient_shadowing;
uniform vec3 ambient_occlusion_color;
uniform float ambient_inherit_sky;
uniform vec3 light_counter_offset;
uniform float light_inherit_sun;
uniform bool last_pass;
// Of the light passes: how much of the image under the ground's pixels is
// kept where the ground is not (0 draws over a transparent black), the
// alpha of the ground's pixels, and how much the volume shadows the ground.
uniform float composite_background;
uniform float sdf_alpha;
uniform float show_volumetric;
uniform vec4 ground_map_pass_area;
uniform vec2 ground_map_pass_size;

#ifdef GROUND_LIGHT_COUNT
#if GROUND_LIGHT_COUNT > 0
uniform Light_Record ground_lights[GROUND_LIGHT_COUNT];
uniform vec4 ground_map_area[GROUND_LIGHT_COUNT];
uniform vec4 ground_map_size[GROUND_LIGHT_COUNT];   // texels (x, y)
#endif
#define GROUND_PASS 99
#endif

// GROUND_UNDER 1 (with the single pass) lays the ground under the image
// `over`, the target, read and written in place, as the particles' merge
// with the background does: its colour over the ground's by 1 - |alpha|,
// its alpha kept. A pixel the image covers wholly (|alpha| 1) keeps the
// image and shades no ground.
#ifdef GROUND_UNDER
layout(binding = 8) uniform sampler2D over;
#endif

#ifdef GROUND_PASS
#define PASS_MODE GROUND_PASS
#else
#define PASS_MODE light_mode
#endif
#define PASS_IS(mode) (PASS_MODE == (mode))
#ifdef GROUND_PASS_MAPPED
#define PASS_MAPPED (GROUND_PASS_MAPPED != 0)
#else
#define PASS_MAPPED (ground_map_pass_area.w >= 0.0)
#endif
#ifdef GROUND_STYLE
#define STYLE_IS(style) (GROUND_STYLE == (style))
#else
#define STYLE_IS(style) (ground_style == (style))
#endif

// Distance-to-line weight of a coordinate against lines of the given spacing.
float line(float x, float spacing, float thickness) {
    if (thickness <= 0.0 || spacing <= 0.0) return 0.0;
    float d = abs(fract(x / spacing + 0.5) - 0.5) * spacing;
    float soft = max(ground_grid_smoothing, 1e-3);
    return 1.0 - smoothstep(thickness * 0.5, thickness * 0.5 + soft, d);
}

vec3 ground_albedo(vec2 w) {
    if (STYLE_IS(2)) return mod(floor(w.x) + floor(w.y), 2.0) < 0.5 ? ground_primary : ground_secondary;
    if (STYLE_IS(3)) {
        float n = fract(sin(dot(floor(w * 4.0), vec2(12.9898, 78.233))) * 43758.5453);
        return mix(ground_primary, ground_secondary, n);
    }
    if (STYLE_IS(1)) {
        vec3 c = ground_grid_color;
        c = mix(c, ground_minor_grid, max(line(w.x, 1.0, ground_minor_thickness), line(w.y, 1.0, ground_minor_thickness)));
        c = mix(c, ground_major_grid, max(line(w.x, 10.0, ground_major_thickness), line(w.y, 10.0, ground_major_thickness)));
        c = mix(c, ground_axis_x, line(w.y, 1e6, ground_axis_thickness) * step(abs(w.y), ground_axis_thickness));
        c = mix(c, ground_axis_y, line(w.x, 1e6, ground_axis_thickness) * step(abs(w.x), ground_axis_thickness));
        return c;
    }
    return ground_primary;
}

// How much of the sky covers the ground along a ray: nothing looking down,
// all of it at the horizon, over the last few degrees.
float horizon_fade(vec3 direction) { return sq(1.0 - saturate(abs(normalize(direction).z) * 12.0)); }

// The light the volume scatters onto the ground at p (box coordinates): the
// scattering mip at the floor of the volume above it, fading with the
// distance from the volume's footprint.
vec3 scattered_glow(vec3 p, vec3 extent) {
    vec2 inside = clamp(p.xy, vec2(0.0), extent.xy);
    float outside = length(p.xy - inside);
    float fade = exp(-outside / max(0.25 * max(extent.x, extent.y), 1e-3));
    // Texel centres: the mip's border is black.
    vec3 half_texel = 0.5 / vec3(max(textureSize(mip0, 0), ivec3(1)));
    vec3 uvw = vec3(clamp(inside / extent.xy, half_texel.xy, 1.0 - half_texel.xy), half_texel.z);
    return textureLod(mip0, uvw, 0.0).rgb * fade;
}

// Transmittance of the smoke from a point (box coordinates) towards a light,
// and of the shapes that cast shadows and the lit particles that do: the
// first mip holds their occlusion (the shapes' scaled by their shadowing
// intensity already) above the smoke it keeps apart.
//
// Marched: the smoke's and the shapes' optical depths apart (ground_depths),
// whose attenuations ground_shadowing weighs by how far the volume and the
// ground's shadow are shown.
//
// With `skip`, a sample in a block whose nearest smoke or shape lies d
// blocks away jumps the samples that stay within 4 (d - 5) voxels of it:
// the first and second mips' filters reach at most 6 voxels (2 blocks), a
// position's block is one off the block of a point that far from it, and a
// block more for the mips' rounding of odd sizes. Those samples would add
// nothing.
vec2 ground_depths(vec3 p, vec3 l, float distance, vec3 extent, bool skip) {
    vec2 span = ray_box(p, l, vec3(0.0), extent);
    float t0 = max(span.x, 0.0);
    float t1 = min(span.y, distance);
    float od = 0.0;
    float shapes = 0.0;
    float ds = 2.0;
    vec3 to_voxels = vec3(textureSize(volume, 0)) / extent;
    vec3 voxels_a_step = abs(l) * to_voxels * ds;
    float step_reach = max(max(voxels_a_step.x, voxels_a_step.y), max(voxels_a_step.z, 1e-6));
    ivec3 last_block = textureSize(shadow_skip, 0) - 1;
    for (float t = t0 + 0.5 * ds; t < t1; t += ds) {
        if (skip) {
            ivec3 block = clamp(ivec3(floor((p + t * l) * to_voxels * 0.25)), ivec3(0), last_block);
            vec2 far = texelFetch(shadow_skip, block, 0).rg;
            float jumped = floor(4.0 * (min(far.x, far.y) - 5.0) / step_reach) + 1.0;
            if (jumped >= 1.0) {
                t += jumped * ds;
                if (t >= t1) break;
            }
        }
        vec3 uvw = (p + t * l) / extent;
        // The second mip holds the smoke alone.
        od += max(textureLod(mip1, uvw, 0.0).a, 0.0) * ds;
        shapes += max(textureLod(mip0, uvw, 0.0).a - textureLod(mip0_density, uvw, 0.0).r, 0.0) * ds;
    }
    return vec2(od * smoke_density_scale * shadowing_intensity, shapes);
}

float ground_shadowing(vec2 depths) {
    if (shadow_pass == 3) return 1.0;
    float smoke = mix(1.0, exp(-depths.x), saturate(show_volumetric));
    return mix(1.0, smoke * exp(-depths.y), saturate(ground_shadow));
}

float ground_transmittance(vec3 p, vec3 l, float distance, vec3 extent) {
    if (shadow_pass == 3) return 1.0;
    return ground_shadowing(ground_depths(p, l, distance, extent, false));
}

// The way from p towards a light of the given kind (l) and how far the
// light is (d).
void light_ray(int mode, Light_Record L, vec3 p, out vec3 l, out float d) {
    if (mode == LIGHT_MODE_POINT || mode == LIGHT_MODE_SPOT) {
        vec3 to_light = L.light_position + light_counter_offset - p;
        d = length(to_light);
        l = to_light / max(d, 1e-6);
    } else {
        l = mode == LIGHT_MODE_DIRECTIONAL ? normalize(L.dir) : vec3(0.0, 0.0, 1.0);
        d = 1e30;
    }
}

// The transmittance towards a light from p: from its map where it has one
// (`mapped`; 1 outside the map's area, where the light's rays miss the
// volume), else marched.
float light_transmittance(bool mapped, vec4 area, vec2 map_size, vec3 p, vec3 l, float d, vec3 extent) {
    if (mapped) {
        vec2 uv = (p.xy - area.xy) * area.z;
        if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, map_size))) return 1.0;
        return ground_shadowing(textureLod(ground_map, vec3(uv / vec2(textureSize(ground_map, 0).xy), area.w), 0.0).rg);
    }
    return ground_transmittance(p, l, d, extent);
}

// The colours of a light of the given kind that are the same at every
// point of the plane: a directional light's as the sky tints it, by its
// height over the plane (first); an ambient light's, open (first) and
// where the smoke hides the sky (second), as far as they inherit the sky.
void light_colors(int mode, Light_Record L, out vec3 first, out vec3 second) {
    first = vec3(0.0);
    second = vec3(0.0);
    if (mode == LIGHT_MODE_DIRECTIONAL) {
        vec3 l = normalize(L.dir);
        first = sun_inherited_color(L.light_color, L.light_inherit_sun, sky_palette, l) * max(l.z, 0.0);
    } else if (mode == LIGHT_MODE_AMBIENT) {
        vec3 sky = textureLod(sky_palette, vec2(0.5, 0.75), 0.0).rgb;
        vec3 inherit = mix(vec3(1.0), sky, saturate(L.ambient_inherit_sky));
        first = L.ambient_color * inherit;
        second = L.ambient_occlusion_color * inherit;
    }
}

// The light of one light at p (box coordinates; hit in the ground's plane)
// whose kind is mode; with `given`, its light_colors are given_first and
// given_second.
vec3 ground_light(int mode, Light_Record L, bool mapped, vec4 area, vec2 map_size, vec3 p, vec3 hit, vec3 extent,
                  bool given, vec3 given_first, vec3 given_second) {
    vec3 light = vec3(0.0);
    if (unlit) return light;
    vec3 l;
    float d;
    light_ray(mode, L, p, l, d);
    vec3 first = given_first, second = given_second;
    if (!given) light_colors(mode, L, first, second);
    if (mode == LIGHT_MODE_DIRECTIONAL) {
        light = first * light_transmittance(mapped, area, map_size, p, l, d, extent);
    } else if (mode == LIGHT_MODE_POINT || mode == LIGHT_MODE_SPOT) {
        vec3 to_light = L.light_position + light_counter_offset - p;
        float cone = mode == LIGHT_MODE_SPOT
                         ? spot_cone(-to_light, L.dir, L.opening_angle, L.opening_angle_pen, L.light_cone_ramp)
                         : 1.0;
        light = L.light_color * cone * max(l.z, 0.0) * light_falloff(max(d - L.light_bulb_size, 0.0)) *
                light_transmittance(mapped, area, map_size, p, l, d, extent);
    } else if (mode == LIGHT_MODE_AMBIENT) {
        // As the lighting pass: the occlusion colour where the smoke above
        // hides the sky.
        float visible = light_transmittance(mapped, area, map_size, p, l, d, extent);
        light = mix(first, mix(second, first, visible), saturate(L.ambient_shadowing));
    }
    if (ground_lit_radius > 0.0) light *= saturate(1.0 - length(hit.xy) / ground_lit_radius);
    return light;
}

// The light of a light pass, from its uniforms.
Light_Record pass_light() {
    return Light_Record(light_mode, light_position, light_color, light_bulb_size, light_cone_ramp, opening_angle,
                        opening_angle_pen, light_dir, ambient_color, ambient_shadowing, ambient_occlusion_color,
                        ambient_inherit_sky, light_inherit_sun);
}

// After the last light: far off, where the grid's cells grow smaller than
// the pixels, the ground fades into the sky at the horizon.
vec3 fade_into_horizon(vec3 result, vec3 direction) {
    if (SKY_STYLE_OF == 0) return result;
    float fade = horizon_fade(direction);
    // Looking further down than the fade reaches, the sky adds nothing.
    if (fade == 0.0) return result;
    vec3 horizon = normalize(vec3(direction.xy, 0.0) + vec3(0.0, 0.0, 1e-6));
    return mix(result, sky(horizon).rgb, fade);
}

#if defined(GROUND_SHADOW_MAP) || defined(GROUND_MAPS_AND_PASSES)
// A texel of the map of the light of the pass (GROUND_PASS its kind): the
// smoke's and the shapes' optical depths marched from the texel's centre in
// the ground's plane (depths, which the smoke's filters make piecewise
// linear, interpolate closer than their attenuations).
void map_main() {
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(vec2(texel), ground_map_pass_size))) return;
    vec3 extent = vec3(textureSize(volume, 0)) * (scaling > 0.0 ? scaling : 1.0);
    vec3 p = vec3(ground_map_pass_area.xy + (vec2(texel) + 0.5) / ground_map_pass_area.z, -ground_distance);
    vec3 l;
    float d;
    light_ray(PASS_MODE, pass_light(), p, l, d);
    imageStore(ground_map_out, ivec3(texel, int(ground_map_pass_area.w)), vec4(ground_depths(p, l, d, extent, MAP_SKIP), 0.0, 0.0));
    if (texel == ivec2(0)) {
        vec3 first, second;
        light_colors(PASS_MODE, pass_light(), first, second);
        ground_light_colors[2 * ground_light_slot] = vec4(first, 0.0);
        ground_light_colors[2 * ground_light_slot + 1] = vec4(second, 0.0);
    }
}
#endif

#ifdef GROUND_SHADOW_MAP
void main() { map_main(); }
#else
#ifdef GROUND_UNDER
vec4 over_pixel;
#endif

// The pass's colour of `pixel`, stored (under the image over it).
void store(ivec2 pixel, vec4 ground) {
#ifdef GROUND_UNDER
    ground = vec4(ground.rgb * (1.0 - abs(over_pixel.a)) + over_pixel.rgb, over_pixel.a);
#endif
    imageStore(target, pixel, ground);
}

void ground_main() {
    ivec2 g = ivec2(gl_GlobalInvocationID.xy) + pixel_offset;
    ivec2 size = imageSize(target);
    ivec2 pixel = g;
    if (checkerboard_rendering) pixel.x = 2 * g.x + ((g.y + frame_oddness) & 1);
    if (any(greaterThanEqual(pixel, size))) return;
#ifdef GROUND_UNDER
    over_pixel = texelFetch(over, pixel, 0);
    if (abs(over_pixel.a) == 1.0) {
        imageStore(target, pixel, over_pixel);
        return;
    }
#endif
    vec4 before = texelFetch(previous, pixel, 0);
    if (STYLE_IS(0)) {
        store(pixel, before);
        return;
    }
    vec2 ndc = (vec2(pixel) + 0.5) / vec2(size) * 2.0 - 1.0;
    vec3 origin, direction;
    camera_ray_of(ndc, cam_pos, cam_f, cam_r, cam_u, use_orthographic, orthographic_width, origin, direction);
    vec3 extent = vec3(textureSize(volume, 0)) * (scaling > 0.0 ? scaling : 1.0);
    float plane = -0.5 * extent.z - ground_distance;
    float t = abs(direction.z) > 1e-9 ? (plane - origin.z) / direction.z : -1.0;
    if (!(t > 0.0)) {
        // Each light pass keeps the image by composite_background.
        vec4 kept = before;
#if defined(GROUND_LIGHT_COUNT) && GROUND_LIGHT_COUNT > 0
        for (int i = 0; i < GROUND_LIGHT_COUNT; i++) kept *= composite_background;
#else
        if (!PASS_IS(99)) kept *= composite_background;
#endif
        store(pixel, kept);
        return;
    }
    vec3 hit = origin + t * direction;
    vec3 albedo = ground_albedo(hit.xy * max(ground_scale, 1e-6));
    vec3 p = hit + 0.5 * extent;
    vec3 result;
    if (PASS_IS(99)) {
        // No glow in the shadow-only image of the shapes (pass 2).
        result = unlit ? albedo
                       : shadow_pass == 2 ? vec3(0.0)
                                          : albedo * scattered_glow(p, extent) * max(scattering_intensity_ground, 0.0);
    }
#if defined(GROUND_LIGHT_COUNT) && GROUND_LIGHT_COUNT > 0
    // GROUND_LIGHTS lists GROUND_LIGHT(i, kind, mapped) for each light in
    // order: each adds the code of its own kind alone, a light with a map
    // its colours from its map's pass.
#define GROUND_LIGHT(i, kind, mapped)                                                                          \
    result = result + albedo * ground_light(kind, ground_lights[i], mapped != 0, ground_map_area[i],                   \
                                            ground_map_size[i].xy, p, hit, extent, mapped != 0,                        \
                                            ground_light_colors[2 * i].rgb, ground_light_colors[2 * i + 1].rgb);
    GROUND_LIGHTS
    result = fade_into_horizon(result, direction);
    store(pixel, vec4(result, sdf_alpha));
#else
    else {
        result = before.rgb + albedo * ground_light(PASS_MODE, pass_light(), PASS_MAPPED, ground_map_pass_area,
                                                    ground_map_pass_size, p, hit, extent, false, vec3(0.0),
                                                    vec3(0.0));
        if (last_pass) result = fade_into_horizon(result, direction);
    }
    store(pixel, vec4(result, PASS_IS(99) ? 1.0 : sdf_alpha));
#endif
}

void main() {
#ifdef GROUND_MAPS_AND_PASSES
    if (shadow_map_pass) {
        map_main();
        return;
    }
#endif
    ground_main();
}
#endif
