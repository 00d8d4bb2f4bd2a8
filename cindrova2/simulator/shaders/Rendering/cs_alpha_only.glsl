#version 440 core
// The coverage of an image as an opaque grey image, in place: every colour
// channel holds alpha (or 1 - alpha with "invert_alpha" 1).
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0) writeonly uniform image2D destination;   // any float format: the export and preview targets differ

uniform ivec2 size;
uniform float invert_alpha;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, size)) || any(greaterThanEqual(p, imageSize(destination)))) return;
    float a = saturate(texelFetch(source_image, p, 0).a);
    a = mix(a, 1.0 - a, saturate(invert_alpha));
    imageStore(destination, p, vec4(vec3(a), 1.0));
}
