#version 440 core
// Gaussian blur of the light volume along Z (the soft scattering of shadows),
// radius in lighting cells; cells outside the lighting grid are not read.
#include "shaders/Common/math.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D source;
layout(binding = 0, rgba16f) writeonly uniform image3D destination;

uniform float radius;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 size = textureSize(source, 0);
    if (any(greaterThanEqual(cell, size))) return;
    const int axis = 2;
    int r = clamp(int(ceil(radius)), 0, 32);
    float sigma = max(radius * 0.5, 1e-3);
    vec4 sum = vec4(0.0);
    float weights = 0.0;
    for (int k = -r; k <= r; k++) {
        ivec3 c = cell;
        c[axis] += k;
        if (c[axis] < 0 || c[axis] >= size[axis]) continue;
        float w = exp(-0.5 * sq(float(k) / sigma));
        sum += w * texelFetch(source, c, 0);
        weights += w;
    }
    imageStore(destination, cell, weights > 0.0 ? sum / weights : texelFetch(source, cell, 0));
}
