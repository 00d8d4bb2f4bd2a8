#version 440 core
// The shading of an imported mesh into the opaque-geometry image. Lit
// (lighting 1): the light volume just outside the surface (moved out along
// the normal by lighting_bias) with volumetric shading, else a light facing
// the camera, scaled by outside_brightness outside the volume; plus the
// scattering mip times scattering_intensity. The occlusion pass writes the
// light that reaches the surface instead of a colour. Fragments below the
// ground and outside the rendered masks are dropped. The alpha carries
// 1 + the distance from the camera in voxels, for the shapes and volume
// passes to mix by depth.
layout(binding = 0) uniform sampler3D shadow;
layout(binding = 1) uniform sampler3D mip0;

uniform vec3 center_pos;
uniform vec3 num_voxels;
uniform float to_voxel_scale;
uniform float lighting;
uniform float lighting_bias;
uniform float scattering_intensity;
uniform bool occlusion_pass;
uniform bool volumetric_shading;
uniform float shadow_scale;
uniform vec3 cam_p;
uniform vec3 albedo;
uniform float ground_height;
uniform float outside_brightness;
uniform float default_rendered_mask;
uniform vec4 rendered_masks;

in vec3 grid_position;
in vec3 grid_normal;
in vec4 mask_weights;

layout(location = 0) out vec4 color;

void main() {
    if (default_rendered_mask <= 0.0 && dot(mask_weights, rendered_masks) <= 0.0) discard;
    float world_z = grid_position.z / to_voxel_scale - center_pos.z;
    // The ground lies ground_height below the origin (5000 without a ground).
    if (world_z < -ground_height) discard;
    vec3 camera = (cam_p + center_pos) * to_voxel_scale;
    vec3 n = length(grid_normal) > 1e-8 ? normalize(grid_normal) : vec3(0.0, 0.0, 1.0);
    vec3 view = normalize(camera - grid_position);
    if (dot(n, view) < 0.0) n = -n;

    vec3 p = grid_position + n * lighting_bias;
    vec3 uvw = p / max(num_voxels, vec3(1.0));
    bool inside = all(greaterThanEqual(uvw, vec3(0.0))) && all(lessThanEqual(uvw, vec3(1.0)));
    vec3 light = inside ? textureLod(shadow, uvw * shadow_scale, 0.0).rgb : vec3(outside_brightness);
    vec3 scatter = inside ? textureLod(mip0, uvw, 0.0).rgb * scattering_intensity : vec3(0.0);
    vec3 c;
    if (occlusion_pass) {
        c = light;
    } else if (volumetric_shading) {
        c = albedo * mix(vec3(1.0), light + scatter, lighting);
    } else {
        float facing = max(dot(n, view), 0.0);
        c = albedo * mix(vec3(1.0), vec3(outside_brightness * (0.25 + 0.75 * facing)) + scatter, lighting);
    }
    color = vec4(c, 1.0 + length(grid_position - camera));
}
