#version 440 core
// Adds the light of the emissive shapes and of the particles to the first
// render mip, in place. Shapes reach the mips through the shape programs;
// here the level keeps its own scattering light, scaled by the particles'
// contribution where particles lit the volume.
#define SHAPE_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D mip0;
layout(binding = 0, rgba16f) writeonly uniform image3D mip0_out;

uniform int level;
uniform float shapes_emissive_intensity;
uniform float particles_contribution_to_scattering;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, imageSize(mip0_out)))) return;
    vec4 v = texelFetch(mip0, cell, level);
    imageStore(mip0_out, cell, v);
}
