#version 440 core
// One light's contribution to the light volume: per lighting cell, the
// light's colour times the transmittance of the smoke between the cell and
// the light (a shadow ray through the volume, and through the shapes that
// cast shadows: the first render mip holds their occlusion above the smoke
// density it keeps apart). The first pass of a frame writes, every later
// pass adds to what the earlier lights left.
#include "shaders/Rendering/Includes/common.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume;
layout(binding = 1) uniform sampler3D mip0;
layout(binding = 2) uniform sampler3D mip1;
layout(binding = 3) uniform sampler3D mip2;
layout(binding = 4) uniform sampler3D mip3;
layout(binding = 6) uniform sampler3D shadow_previous;
layout(binding = 7) uniform sampler2D sky_palette;
layout(binding = 9) uniform sampler3D mip0_density;
layout(binding = 0, rgba16f) writeonly uniform image3D shadow_out;

uniform bool initial_pass;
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

// The smoke density at a voxel position, as the shadows see it.
float shadow_density(vec3 p, vec3 size) {
    float s = max(textureLod(volume, clamp(p, vec3(0.5), size - 0.5) / size, 0.0).r, 0.0);
    return max_shadow_density > 0.0 ? min(s, max_shadow_density) : s;
}

// The smoke density the shadows see at p averaged over a ball of the given
// radius in voxels: a cone of that growing radius towards the light makes
// the shadows softer with their distance from what casts them. The mips
// hold the mean density of blocks of 4, 8 and 16 voxels; a radius between
// two block sizes mixes the two.
float soft_shadow_density(vec3 p, float radius, vec3 size) {
    float s0 = shadow_density(p, size);
    if (radius <= 1.0) return s0;
    vec3 uvw = clamp(p, vec3(0.5), size - 0.5) / size;
    float level = log2(radius);
    float s;
    if (level < 2.0) {
        s = mix(s0, textureLod(mip1, uvw, 0.0).a, level * 0.5);
    } else if (level < 3.0) {
        s = mix(textureLod(mip1, uvw, 0.0).a, textureLod(mip2, uvw, 0.0).a, level - 2.0);
    } else {
        s = mix(textureLod(mip2, uvw, 0.0).a, textureLod(mip3, uvw, 0.0).a, saturate(level - 3.0));
    }
    s = max(s, 0.0);
    return max_shadow_density > 0.0 ? min(s, max_shadow_density) : s;
}

// The shadow-casting shapes' occlusion at a voxel position.
float shape_occlusion(vec3 p, vec3 size) {
    vec3 uvw = clamp(p, vec3(0.5), size - 0.5) / size;
    return max(textureLod(mip0, uvw, 0.0).a - textureLod(mip0_density, uvw, 0.0).r, 0.0);
}

// Optical depth from p towards l over at most `distance` voxels, inside the volume.
float optical_depth(vec3 p, vec3 l, float distance, vec3 size) {
    vec2 span = ray_box(p, l, vec3(0.0), size);
    float t_end = min(span.y, distance);
    float od = 0.0;
    float shapes = 0.0;
    const float ds = 1.0;
    bool with_shapes = shapes_shadowing_intensity > 0.0;
    for (float t = 0.5 * ds; t < t_end; t += ds) {
        od += soft_shadow_density(p + t * l, spread * t, size) * ds;
        if (with_shapes) shapes += shape_occlusion(p + t * l, size) * ds;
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
vec3 scattered_transmittance(vec3 depth, vec3 l) {
    if (mopf_octaves <= 0) return exp(-depth);
    float mu = dot(-l, -normalize(viewdir));   // the light's way on, against the way to the camera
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

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    int q = max(quality_multiplier, 1);
    ivec3 extent = imageSize(shadow_out) / q;
    if (any(greaterThanEqual(cell, extent))) return;
    vec3 size = vec3(textureSize(volume, 0));
    vec3 p = (vec3(cell) + 0.5) * float(q);

    vec3 light = vec3(0.0);
    if (light_mode == LIGHT_MODE_DIRECTIONAL) {
        vec3 l = normalize(dir);
        vec3 c = sun_inherited_color(light_color, light_inherit_sun, sky_palette, l);
        light = c * scattered_transmittance(optical_depth(p, l, 1e30, size) * extinction_color, l);
    } else if (light_mode == LIGHT_MODE_POINT || light_mode == LIGHT_MODE_SPOT) {
        vec3 to_light = light_position - p;
        float d = length(to_light);
        vec3 l = d > 0.0 ? to_light / d : vec3(0.0, 0.0, 1.0);
        float cone = light_mode == LIGHT_MODE_SPOT ? spot_cone(-to_light, dir, opening_angle, opening_angle_pen,
                                                                light_cone_ramp)
                                                   : 1.0;
        float falloff = light_falloff(max(d - light_bulb_size, 0.0));
        light = light_color * cone * falloff * scattered_transmittance(optical_depth(p, l, d, size) * extinction_color, l);
    } else if (light_mode == LIGHT_MODE_AMBIENT) {
        // Occlusion by the smoke around the cell, from the coarse mips.
        vec3 uvw = p / size;
        float around = 2.0 * textureLod(mip1, uvw, 0.0).a + 4.0 * textureLod(mip2, uvw, 0.0).a +
                       8.0 * textureLod(mip3, uvw, 0.0).a;
        float visible = exp(-around * shadowing_intensity);
        vec3 sky = textureLod(sky_palette, vec2(0.5, 0.75), 0.0).rgb;
        vec3 color = mix(ambient_color, ambient_color * sky, saturate(ambient_inherit_sky));
        light = color * mix(1.0, visible, saturate(ambient_shadowing));
    }
    vec3 previous = initial_pass ? vec3(0.0) : texelFetch(shadow_previous, cell, 0).rgb;
    imageStore(shadow_out, cell, vec4(previous + light, 1.0));
}
