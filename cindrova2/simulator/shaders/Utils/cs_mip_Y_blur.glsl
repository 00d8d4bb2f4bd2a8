#version 440 core
// Blur of one scattering mip level along Y: a Gaussian of the given radius
// (in cells of the level) whose taps also fall off by the distance
// attenuation per cell; the density (alpha) stays that of the cell.
#include "shaders/Common/math.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D source;
layout(binding = 0, rgba16f) writeonly uniform image3D destination;

uniform float radius;
uniform float distance_attenuation;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 size = textureSize(source, 0);
    if (any(greaterThanEqual(cell, size))) return;
    const int axis = 1;
    int r = clamp(int(ceil(radius)), 0, 16);
    float sigma = max(radius * 0.5, 1e-3);
    vec3 sum = vec3(0.0);
    float weights = 0.0;
    for (int k = -r; k <= r; k++) {
        ivec3 c = cell;
        c[axis] += k;
        if (c[axis] < 0 || c[axis] >= size[axis]) continue;
        float w = exp(-0.5 * sq(float(k) / sigma)) * pow(saturate(distance_attenuation), float(abs(k)));
        sum += w * texelFetch(source, c, 0).rgb;
        weights += w;
    }
    vec4 centre = texelFetch(source, cell, 0);
    imageStore(destination, cell, vec4(weights > 0.0 ? sum / weights : centre.rgb, centre.a));
}
