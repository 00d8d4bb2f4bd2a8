#version 440 core
// Gaussian blur of the light volume along Y (the soft scattering of
// shadows), radius in lighting cells.
#include "shaders/Rendering/Includes/common.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D source;
layout(binding = 0, rgba16f) writeonly uniform image3D destination;

uniform float radius;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, textureSize(source, 0)))) return;
    imageStore(destination, cell, blur_along_axis(source, cell, 1, radius, 32, 1.0));
}
