#version 440 core
// Writes the background colour into the uncovered pixels (alpha 0) of a
// straight-alpha image, in place. Covered pixels keep their colour.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0) writeonly uniform image2D destination;   // any float format: the export and preview targets differ

uniform vec3 color;
uniform ivec2 size;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, size)) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec4 c = texelFetch(source_image, p, 0);
    imageStore(destination, p, c.a > 0.0 ? c : vec4(color, 0.0));
}
