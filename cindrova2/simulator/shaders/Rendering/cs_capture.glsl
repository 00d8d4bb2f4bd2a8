#version 440 core
// Captures a rendered image into an 8-bit image (a screenshot or a
// thumbnail): each target pixel averages the source pixels it covers (a box
// filter, so a smaller target is a clean reduction), clamped to [0, 1];
// `flip_y` turns the image upside down (GL images start at the bottom).
#include "shaders/Common/math.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source;
layout(rgba8, binding = 0) writeonly uniform image2D target;

uniform bool flip_y;
uniform bool straight_alpha;   // divide the colour by its alpha

void main() {
    ivec2 pixel = ivec2(gl_GlobalInvocationID.xy);
    ivec2 size = imageSize(target);
    if (any(greaterThanEqual(pixel, size))) return;
    ivec2 from = flip_y ? ivec2(pixel.x, size.y - 1 - pixel.y) : pixel;
    vec4 c = box_filter_2d(source, from, size);
    if (straight_alpha && c.a > 0.0) c.rgb /= c.a;
    imageStore(target, pixel, clamp(c, vec4(0.0), vec4(1.0)));
}
