#version 440 core
// One step of edge clean-up on a straight-alpha image: the colour of a thinly
// covered pixel (alpha below 0.1, where the division by alpha magnifies every
// error) becomes the alpha-weighted mean of its 3 x 3 neighbourhood. Alpha is
// kept; better covered pixels are copied unchanged.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0) writeonly uniform image2D destination;   // any float format: the export and preview targets differ

uniform ivec2 size;

const float thin = 0.1;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, size)) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec4 c = texelFetch(source_image, p, 0);
    if (c.a <= 0.0 || c.a >= thin) {
        imageStore(destination, p, c);
        return;
    }
    vec3 sum = vec3(0.0);
    float weight = 0.0;
    for (int dy = -1; dy <= 1; dy++) {
        for (int dx = -1; dx <= 1; dx++) {
            ivec2 q = clamp(p + ivec2(dx, dy), ivec2(0), size - 1);
            vec4 n = texelFetch(source_image, q, 0);
            sum += n.rgb * n.a;
            weight += n.a;
        }
    }
    imageStore(destination, p, vec4(weight > 0.0 ? sum / weight : c.rgb, c.a));
}
