#version 440 core
// Gaussian blur of the light volume along Z (the soft scattering of
// shadows), radius in lighting cells, over the lighting cells alone (the
// texture's corner of `extent` cells; the rest is not light of this frame).
#include "shaders/Rendering/Includes/common.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D source;
layout(binding = 0, rgba16f) writeonly uniform image3D destination;

uniform float radius;
uniform ivec3 extent;   // the lighting cells, from the texture's corner

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 size = min(extent, textureSize(source, 0));
    if (any(greaterThanEqual(cell, size))) return;
    imageStore(destination, cell, blur_along_axis(source, size, cell, 2, radius, 32, 1.0));
}
