#version 440 core
// Blur of one scattering mip level along Y: a Gaussian of the given radius
// (in cells of the level) whose taps also fall off by the distance
// attenuation per cell; the density (alpha) stays that of the cell.
#include "shaders/Rendering/Includes/common.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D source;
layout(binding = 0, rgba16f) writeonly uniform image3D destination;

uniform float radius;
uniform float distance_attenuation;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, textureSize(source, 0)))) return;
    vec4 blurred = blur_along_axis(source, cell, 1, radius, 16, distance_attenuation);
    imageStore(destination, cell, vec4(blurred.rgb, texelFetch(source, cell, 0).a));
}
