#version 440 core
// The first level of the render mips, at half the grid resolution: the mean
// smoke density of each 2 x 2 x 2 block (alpha) and the light the block
// gives to the scattering term (rgb). Mode 1, before lighting, holds the
// flames' own light; modes 2 and 3, after lighting, add the smoke's lit
// part. It also marks the blocks that hold anything, for the ray-march
// accelerator, and keeps the density apart (Mip0_Ext).
#define SHAPE_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0
#include "shaders/Common/math.glinc"
#include "shaders/Common/enums.glinc"
#include "shaders/Rendering/Includes/common.glinc"
#include "shaders/Common/volumetric_colors.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D volume;
layout(binding = 1) uniform sampler3D shadow;
layout(binding = 0, rgba16f) writeonly uniform image3D mip0;
layout(binding = 1, r8) writeonly uniform image3D mip0_adv;
layout(binding = 2, r16f) writeonly uniform image3D mip0_ext;

layout(binding = 2) uniform sampler1DArray gradients;

uniform int convert_mode;
uniform float flames_contribution_scattering;
uniform float direct_contribution_scattering;
uniform int lighting_quality_multiplier;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 out_size = imageSize(mip0);
    if (any(greaterThanEqual(cell, out_size))) return;
    ivec3 size = textureSize(volume, 0);
    float q = float(max(lighting_quality_multiplier, 1));
    float density = 0.0;
    vec3 emitted = vec3(0.0);
    vec3 lit = vec3(0.0);
    float occupied = 0.0;
    float n = 0.0;
    for (int k = 0; k < 8; k++) {
        ivec3 c = 2 * cell + ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        if (any(greaterThanEqual(c, size))) continue;
        vec4 v = texelFetch(volume, c, 0);
        float smoke = max(v.r, 0.0);
        density += smoke;
        if (simulation_mode == SIMULATION_MODE_COMBUSTION) emitted += flames_color(gradients, v.y) * flames_amount(v);
        if (convert_mode != 1) {
            vec3 uvw = (vec3(c) + 0.5) / vec3(size) / q;
            lit += textureLod(shadow, uvw, 0.0).rgb * smoke;
        }
        if (max(max(abs(v.r), abs(v.g)), max(abs(v.b), abs(v.a))) > 1e-4) occupied = 1.0;
        n += 1.0;
    }
    n = max(n, 1.0);
    density /= n;
    vec3 light = emitted / n;
    if (convert_mode != 1) light = light * flames_contribution_scattering + lit / n * direct_contribution_scattering;
    imageStore(mip0, cell, vec4(light, density));
    imageStore(mip0_adv, cell, vec4(occupied));
    imageStore(mip0_ext, cell, vec4(density));
}
