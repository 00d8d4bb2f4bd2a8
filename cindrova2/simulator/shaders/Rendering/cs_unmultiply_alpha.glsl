#version 440 core
// Turns a premultiplied image into a straight-alpha one in place. The
// finished images are display encoded, so with "gamma_decompress" the colour
// is taken back to linear light (gamma 2.2) before it is divided by alpha;
// "Gamma Compress" encodes it again at the end of the chain.
// "emissive_alpha_mode" gives glowing parts, which add light without
// covering anything, an alpha of their own: 0 none, 1 black-to-alpha (the
// brightest channel), 2 luminance.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0) writeonly uniform image2D destination;   // any float format: the export and preview targets differ

uniform bool gamma_decompress;
uniform int emissive_alpha_mode;
uniform ivec2 size;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, size)) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec4 c = texelFetch(source_image, p, 0);
    vec3 rgb = max(c.rgb, vec3(0.0));
    if (gamma_decompress) rgb = pow(rgb, vec3(2.2));
    float a = saturate(c.a);
    if (emissive_alpha_mode == 1) a = max(a, saturate(max3(rgb)));
    else if (emissive_alpha_mode == 2) a = max(a, saturate(luminance(rgb)));
    vec3 straight = a > 0.0 ? rgb / a : vec3(0.0);
    imageStore(destination, p, vec4(straight, a));
}
