#version 440 core
// Encodes the linear colour of a straight-alpha image for display (gamma
// 2.2), in place; the counterpart of the decompression in "Unmultiply Alpha".
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0) writeonly uniform image2D destination;   // any float format: the export and preview targets differ

uniform ivec2 size;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, size)) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec4 c = texelFetch(source_image, p, 0);
    imageStore(destination, p, vec4(pow(max(c.rgb, vec3(0.0)), vec3(1.0 / 2.2)), c.a));
}
