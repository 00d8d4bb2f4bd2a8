#version 440 core
// The shapes at full size, drawn over the target's image and mixed by
// distance with the rasterised meshes. Levels (the shapes rendering mode):
//   0 lit       albedo x (diffuse light + scattering) + emission
//   1 unlit     albedo + emission
//   2 black     black
//   3 holdout   cuts the image: black with no alpha
// A shape or mesh pixel carries its distance along the ray as 1 + distance
// in the alpha (negated for the holdout), which the volume pass reads to
// stop the ray there; other pixels keep the image.
//
// A software rasteriser runs the code of both sides of a branch for every
// pixel, so the shading of the lit level would cost every pixel as much as
// one on a shape. Specialized with SDF_PHASE, the lit level runs in two
// dispatches: phase 1 traces every pixel, writes the pixels that show no
// shape as they end and, for those on a shape, the distance and the shape's
// id (shaded later), and lists the work groups that met a shape with a mask
// of their pixels on one; phase 2, dispatched over that list alone, shades
// those pixels. Without SDF_PHASE (or 0) one dispatch does both.
#ifndef SDF_LEVEL
#define SDF_LEVEL 0
#endif
#ifndef SDF_PHASE
#define SDF_PHASE 0
#endif
#define SDF_FULL_PASS
#include "shaders/Rendering/Includes/raytrace_raymarch_SDF.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler3D shadow;
layout(binding = 1) uniform sampler3D mip0;
layout(binding = 2) uniform sampler2D shapes_accelerator;
layout(binding = 3) uniform sampler2D background;
layout(binding = 12) uniform sampler2D geometry;
layout(binding = 13) uniform sampler3D mip0_density;   // the smoke at half resolution, for the shadow rays
layout(binding = 14) uniform sampler2D sky_palette;
#if SDF_PHASE == 2
// Loaded as well: declared in the format of the texture bound (the render
// targets' by default).
#ifndef FORMAT_OF_TARGET
#define FORMAT_OF_TARGET rgba32f
#endif
layout(binding = 0, FORMAT_OF_TARGET) uniform image2D target;
#else
// Stored in the format of the texture bound: the render targets' RGBA32F or
// the export's RGBA16F.
layout(binding = 0) writeonly uniform image2D target;
#endif
#if SDF_PHASE != 0
// The dispatch arguments of phase 2 (groups_x counts the listed groups),
// then per listed group its position (x | y << 16, in groups) and the mask
// of its 16 x 16 pixels on a shape (bit i of word w: pixel 32 w + i in
// row order).
#define SDF_TILE_WORDS 9
layout(std430, binding = 4) coherent buffer Shape_Tiles {
    uint tile_groups[3];
    uint tiles[];
};
#endif

uniform bool render_volume;
uniform bool use_accelerator;
uniform bool mix_geometry;
uniform float render_scattering;
uniform float render_emissive;
uniform int lighting_quality_multiplier;
uniform float shadowing_intensity;

// The scene's lights, as the lighting pass gets them.
#define SHAPE_LIGHTS 16
uniform Light_Record shape_lights[SHAPE_LIGHTS];
uniform int shape_light_count;

// A program specialized for the scene's lights is given their number,
// SHAPE_LIGHT_COUNT, and their kinds in order, SHAPE_LIGHT_KINDS (LIGHT_MODE_*
// values), so that the loop over them unrolls and each light keeps the code
// of its own kind alone; the general program reads the uniforms.
#ifdef SHAPE_LIGHT_COUNT
#if SHAPE_LIGHT_COUNT > 0
const int shape_light_kinds[SHAPE_LIGHT_COUNT] = int[](SHAPE_LIGHT_KINDS);
#define SHAPE_LIGHT_KIND(i) shape_light_kinds[i]
#else
#define SHAPE_LIGHT_KIND(i) LIGHT_MODE_NONE
#endif
#define SHAPE_LIGHTS_SHADED SHAPE_LIGHT_COUNT
#else
#define SHAPE_LIGHT_KIND(i) shape_lights[i].light_mode
#define SHAPE_LIGHTS_SHADED min(shape_light_count, SHAPE_LIGHTS)
#endif

vec3 shape_normal(vec3 p) {
    const float e = 0.5;
    vec3 g = vec3(scene_distance(p + vec3(e, 0, 0)).x - scene_distance(p - vec3(e, 0, 0)).x,
                  scene_distance(p + vec3(0, e, 0)).x - scene_distance(p - vec3(0, e, 0)).x,
                  scene_distance(p + vec3(0, 0, e)).x - scene_distance(p - vec3(0, 0, e)).x);
    return length(g) > 1e-8 ? normalize(g) : vec3(0.0, 0.0, 1.0);
}

// The smoke's transmittance from p (grid voxels) towards l over at most
// `distance` voxels, through the half-resolution density.
float smoke_transmittance(vec3 p, vec3 l, float distance) {
    // Particles alone: the volume is not drawn and shades nothing.
    if (!render_volume) return 1.0;
    vec3 size = vec3(textureSize(shadow, 0));
    vec2 span = ray_box(p, l, vec3(0.0), size);
    float t_end = min(span.y, distance);
    const float ds = 2.0;
    float od = 0.0;
    for (float t = max(span.x, 0.0) + 0.5 * ds; t < t_end; t += ds)
        od += max(textureLod(mip0_density, (p + t * l) / size, 0.0).r, 0.0) * ds;
    return exp(-od * shadowing_intensity);
}

// How far (voxels) the smoke in front of a surface hides it from the sky.
#define AMBIENT_REACH 16.0

// An ambient light on a surface of normal n at p (grid voxels): its colour,
// tinted by the sky's as far as it inherits it; where the smoke in front of
// the surface hides the sky, the occlusion colour takes over as far as the
// light's shadowing asks.
vec3 ambient_light(int i, vec3 p, vec3 n) {
    vec3 sky = textureLod(sky_palette, vec2(0.5, 0.75), 0.0).rgb;
    vec3 inherit = mix(vec3(1.0), sky, saturate(shape_lights[i].ambient_inherit_sky));
    vec3 color = shape_lights[i].ambient_color * inherit;
    vec3 occluded = shape_lights[i].ambient_occlusion_color * inherit;
    float visible = smoke_transmittance(p, n, AMBIENT_REACH);
    return mix(color, mix(occluded, color, visible), saturate(shape_lights[i].ambient_shadowing));
}

// The diffuse light on a surface of normal n whose light volume, just
// outside it, holds `arriving`. Each light adds its colour (a directional
// light's tinted by the sun's as far as it inherits it) times the cosine of
// its incidence (Lambert) times what the smoke between lets through on its
// own way; ambient lights light every side alike. The light volume,
// which holds all lights with every shadow (the shapes' too), sets the
// total: what it holds above the ambient lights is shared among the direct
// lights in proportion to what each would bring. Without lights the
// volume's light is used as it is, brighter on the side that faces the camera.
vec3 diffuse_light(vec3 n, vec3 uvw, vec3 arriving, vec3 direction) {
    if (SHAPE_LIGHTS_SHADED <= 0) return arriving * (0.5 + 0.5 * saturate(dot(n, -direction)));
    vec3 grid = uvw * vec3(textureSize(shadow, 0));
    vec3 ambient = vec3(0.0), direct = vec3(0.0), facing = vec3(0.0);
    for (int i = 0; i < SHAPE_LIGHTS_SHADED; i++) {
        int mode = SHAPE_LIGHT_KIND(i);
        if (mode == LIGHT_MODE_AMBIENT) {
            ambient += ambient_light(i, grid, n);
            continue;
        }
        vec3 l;
        vec3 c = shape_lights[i].light_color;
        float d = 1e30;
        if (mode == LIGHT_MODE_DIRECTIONAL) {
            l = normalize(shape_lights[i].dir);
            c = sun_inherited_color(c, shape_lights[i].light_inherit_sun, sky_palette, l);
        } else if (mode == LIGHT_MODE_POINT || mode == LIGHT_MODE_SPOT) {
            vec3 to_light = shape_lights[i].light_position - grid;
            d = length(to_light);
            l = d > 0.0 ? to_light / d : n;
            c *= light_falloff(max(d - shape_lights[i].light_bulb_size, 0.0));
            if (mode == LIGHT_MODE_SPOT)
                c *= spot_cone(-to_light, shape_lights[i].dir, shape_lights[i].opening_angle,
                               shape_lights[i].opening_angle_pen, shape_lights[i].light_cone_ramp);
        } else {
            continue;
        }
        float cosine = saturate(dot(n, l));
        c *= smoke_transmittance(grid, l, d);
        direct += c;
        facing += c * cosine;
    }
    // Particles alone: the light volume's smoke shadows are not drawn either.
    if (!render_volume) return ambient + facing;
    vec3 ambient_part = min(arriving, ambient);
    vec3 reach = vec3(0.0);
    for (int k = 0; k < 3; k++)
        reach[k] = direct[k] > 0.0 ? saturate((arriving[k] - ambient_part[k]) / direct[k]) : 0.0;
    return ambient_part + reach * facing;
}

// A force's mask is shown in a colour of its own, without glow.
const vec3 FORCE_MASK_ALBEDO = vec3(0.35, 0.55, 0.85);

vec3 shape_color(int id, vec3 p, vec3 direction) {
    vec3 albedo = FORCE_MASK_ALBEDO;
    vec3 emissive = vec3(0.0);
    if (id < 8) {
        albedo = emitter[id].emitter_albedo;
        emissive = emitter[id].emitter_emissive;
    } else if (id < SDF_FORCE_ID) {
        albedo = collider[id - 8].collider_albedo;
        emissive = collider[id - 8].collider_emissive;
    }
#if SDF_LEVEL == 0
    vec3 n = shape_normal(p);
    // The light just outside the surface: all lights, shadowed by the smoke.
    vec3 outside = p + n * 1.0;
    float q = float(max(lighting_quality_multiplier, 1));
    vec3 uvw = clamp(outside / max(volume_size, vec3(1.0)), vec3(0.0), vec3(1.0));
    vec3 light = textureLod(shadow, uvw / q, 0.0).rgb;
    vec3 scatter = textureLod(mip0, uvw, 0.0).rgb * scattering_intensity_shapes * render_scattering;
    return albedo * (diffuse_light(n, uvw, light, direction) + scatter) + emissive * render_emissive;
#elif SDF_LEVEL == 1
    return albedo + emissive * render_emissive;
#else
    return vec3(0.0);
#endif
}

// The pixel's shape, mesh or background: written as it ends, but for a
// pixel on a shape in phase 1 (its distance and id, and `on_shape`).
void trace_pixel(ivec2 pixel, inout bool on_shape) {
    if (any(greaterThanEqual(pixel, ivec2(image_size)))) return;
    vec4 back = texelFetch(background, pixel, 0);
    vec4 result = back;
    float s = scaling > 0.0 ? scaling : 1.0;

    // The meshes: alpha 1 + distance where one was drawn.
    float geometry_t = 1e30;
    vec4 mesh = vec4(0.0);
    if (mix_geometry) {
        mesh = texelFetch(geometry, clamp(pixel, ivec2(0), textureSize(geometry, 0) - 1), 0);
        if (mesh.a > 1.0) geometry_t = mesh.a - 1.0;
    }

    vec2 hit = vec2(-1.0);
    vec3 origin, direction;
    shape_ray(vec2(pixel), origin, direction);
    // A program for a scene that shows no shape traces none: no pixel meets
    // one, and the shading drops out with the trace.
#if SDF_SHOWN_EMITTERS != 0 || SDF_SHOWN_COLLIDERS != 0 || SDF_SHOWN_FORCES != 0
    if (show_shapes) {
        float t0 = 0.0;
        bool any_shape = true;
        if (use_accelerator) {
            ivec2 cell = clamp(pixel / 4, ivec2(0), textureSize(shapes_accelerator, 0) - 1);
            vec2 acc = texelFetch(shapes_accelerator, cell, 0).rg;
            any_shape = acc.g > 0.0;
            t0 = max(acc.r - 2.0, 0.0);
        }
        if (any_shape) hit = trace_shapes(origin, direction, t0, 0.0, 0.0);
    }
#endif
    if (hit.x >= 0.0 && hit.x * s < geometry_t) {
#if SDF_PHASE == 1
        // Shaded by phase 2.
        on_shape = true;
        vec3 c = vec3(hit, 0.0);
#else
        vec3 c = shape_color(int(hit.y), origin + hit.x * direction, direction);
#endif
#if SDF_LEVEL == 3
        result = vec4(0.0, 0.0, 0.0, -(1.0 + hit.x * s));
#else
        result = vec4(c, 1.0 + hit.x * s);
#endif
    } else if (geometry_t < 1e30) {
        result = mesh;
    }
    imageStore(target, pixel, result);
}

ivec2 pixel_of(ivec2 g) {
    ivec2 pixel = g;
    if (checkerboard_rendering) pixel.x = 2 * g.x + ((g.y + frame_oddness) & 1);
    return pixel;
}

#if SDF_PHASE == 2
void main() {
    uint base = gl_WorkGroupID.x * SDF_TILE_WORDS;
    uint group = tiles[base];
    uint index = gl_LocalInvocationIndex;
    if ((tiles[base + 1u + (index >> 5)] & (1u << (index & 31u))) == 0u) return;
    ivec2 g = ivec2(group & 0xffffu, group >> 16) * 16 + ivec2(gl_LocalInvocationID.xy);
    ivec2 pixel = pixel_of(g);
    vec4 traced = imageLoad(target, pixel);
    vec3 origin, direction;
    shape_ray(vec2(pixel), origin, direction);
    vec3 c = shape_color(int(traced.g), origin + traced.r * direction, direction);
    imageStore(target, pixel, vec4(c, traced.a));
}
#else
#if SDF_PHASE == 1
shared uint tile_mask[8];
#endif

void main() {
    ivec2 g = ivec2(gl_GlobalInvocationID.xy);
    ivec2 pixel = pixel_of(g);
#if SDF_PHASE == 1
    // Every invocation reaches the barriers: the pixels outside the image
    // stop after them.
    if (gl_LocalInvocationIndex < 8u) tile_mask[gl_LocalInvocationIndex] = 0u;
    barrier();
    bool on_shape = false;
    trace_pixel(pixel, on_shape);
    if (on_shape) atomicOr(tile_mask[gl_LocalInvocationIndex >> 5], 1u << (gl_LocalInvocationIndex & 31u));
    barrier();
    if (gl_LocalInvocationIndex == 0u) {
        bool any_pixel = false;
        for (int w = 0; w < 8; w++) any_pixel = any_pixel || tile_mask[w] != 0u;
        if (any_pixel) {
            uint slot = atomicAdd(tile_groups[0], 1u) * SDF_TILE_WORDS;
            tiles[slot] = gl_WorkGroupID.x | (gl_WorkGroupID.y << 16);
            for (int w = 0; w < 8; w++) tiles[slot + 1u + uint(w)] = tile_mask[w];
        }
    }
#else
    bool on_shape = false;
    trace_pixel(pixel, on_shape);
#endif
}
#endif
