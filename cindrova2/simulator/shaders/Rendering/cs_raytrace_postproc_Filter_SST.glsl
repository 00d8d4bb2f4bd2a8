#version 440 core
// The structure tensor of the colour image: Sobel derivatives of the three
// channels, summed as (fx·fx, fx·fy, fy·fy). Stored as (E, F, G, 1).
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

vec3 at(ivec2 p, ivec2 size) { return texelFetch(source_image, clamp(p, ivec2(0), size - 1), 0).rgb; }

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = textureSize(source_image, 0);
    if (any(greaterThanEqual(p, imageSize(destination)))) return;
    vec3 a = at(p + ivec2(-1, -1), size), b = at(p + ivec2(0, -1), size), c = at(p + ivec2(1, -1), size);
    vec3 d = at(p + ivec2(-1, 0), size), f = at(p + ivec2(1, 0), size);
    vec3 g = at(p + ivec2(-1, 1), size), h = at(p + ivec2(0, 1), size), i = at(p + ivec2(1, 1), size);
    vec3 fx = ((c + 2.0 * f + i) - (a + 2.0 * d + g)) * 0.25;
    vec3 fy = ((g + 2.0 * h + i) - (a + 2.0 * b + c)) * 0.25;
    imageStore(destination, p, vec4(dot(fx, fx), dot(fx, fy), dot(fy, fy), 1.0));
}
