#version 440 core
// Writes the display volume: the advected channels with the border ramps,
// the mask shapes and the density settings applied, after the volume post-process filter
// (box, Gaussian or maximum blur, sharpening, dilation) chosen per channel
// by the weights; the minimal programs (FULL_MASKING 0) skip the filter.
// The source is sampled at the target's cell centres, so source and target
// may differ in resolution: the upscaled programs are this same pass on the
// upscaled volume (read from the base volume with the fast upscaler).
#include "shaders/Common/math.glinc"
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

// 1 inside, ramping to 0 over `width` voxels towards a border `border` voxels
// in from the face.
float side(float distance_from_face, float border, float width) {
    if (width <= 0.0) return distance_from_face >= border ? 1.0 : 0.0;
    return saturate((distance_from_face - border) / width);
}

float border_mask(vec3 p, vec3 n) {
    if (border_mask_ramp <= 0.0 && x_minus_width + x_plus_width + y_minus_width + y_plus_width + z_minus_width +
                                        z_plus_width <= 0.0 &&
        x_minus_border + x_plus_border + y_minus_border + y_plus_border + z_minus_border + z_plus_border <= 0.0)
        return 1.0;
    return side(p.x, x_minus_border, x_minus_width) * side(n.x - p.x, x_plus_border, x_plus_width) *
           side(p.y, y_minus_border, y_minus_width) * side(n.y - p.y, y_plus_border, y_plus_width) *
           side(p.z, z_minus_border, z_minus_width) * side(n.z - p.z, z_plus_border, z_plus_width);
}

#if FULL_MASKING
vec4 filtered(vec3 uvw, vec4 centre) {
    vec3 texel = 1.0 / vec3(textureSize(volume_in, 0));
    vec4 box = vec4(0.0), gaussian = vec4(0.0), maximum = centre;
    float gaussian_total = 0.0;
    for (int z = -1; z <= 1; z++)
        for (int y = -1; y <= 1; y++)
            for (int x = -1; x <= 1; x++) {
                vec4 s = textureLod(volume_in, uvw + vec3(x, y, z) * texel, 0.0);
                float g = exp(-0.5 * float(x * x + y * y + z * z));
                box += s;
                gaussian += g * s;
                gaussian_total += g;
                maximum = max(maximum, s);
            }
    box /= 27.0;
    gaussian /= gaussian_total;
    vec4 v = centre;
    v = mix(v, box, saturate(weight_box));
    v = mix(v, gaussian, saturate(weight_gaussian));
    v = mix(v, maximum, saturate(weight_max));
    v += -weight_sharpen * (centre - box);             // the weights arrive negated
    v = mix(v, maximum, saturate(weight_dilate));
    return v;
}
#endif

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, size))) return;
    vec3 uvw = (vec3(cell) + 0.5) / vec3(size);
    vec4 v = textureLod(volume_in, uvw, 0.0);
#if FULL_MASKING
    v = filtered(uvw, v);
#endif
    float u = max(upscale, 1.0);
    vec3 n = vec3(size) / u;
    v *= border_mask(uvw * n, n);
    if (num_shapes > 0) v *= saturate(0.5 - sdf_program_distance(0, start_shapes, num_shapes, uvw * n, time_in_seconds));

    v.x = max(v.x - smoke_density_min, 0.0) * smoke_density_scale;
    if (smoke_density_clamp > 0.0) v.x = min(v.x, smoke_density_clamp);
    if (!coloredSmokeMode) {
        v.z = max(v.z - fuel_density_min, 0.0) * fuel_density_scale;
        v.w = max(v.w - flames_density_min, 0.0) * flames_density_scale;
    }
    imageStore(volume_out, cell, max(v, vec4(0.0)));
}
