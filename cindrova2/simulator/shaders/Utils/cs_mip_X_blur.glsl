#version 440 core
// Blur of one scattering mip level along X: a Gaussian of the given radius
// (in cells of the level) whose taps also fall off by the distance
// attenuation per cell and whose light the smoke between a tap and the
// cell absorbs by `occlusion` per colour; the density (alpha) stays that of
// the cell.
#include "shaders/Rendering/Includes/common.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D source;
layout(binding = 1) uniform sampler3D volume;   // the grid, for the level's cell size
layout(binding = 0, rgba16f) writeonly uniform image3D destination;

uniform float radius;
uniform float distance_attenuation;
uniform vec3 occlusion;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, textureSize(source, 0)))) return;
    float cell_voxels = float(textureSize(volume, 0)[0]) / float(max(textureSize(source, 0)[0], 1));
    vec4 blurred = occluded_blur_along_axis(source, cell, 0, radius, 16, distance_attenuation, occlusion, cell_voxels);
    imageStore(destination, cell, vec4(blurred.rgb, texelFetch(source, cell, 0).a));
}
