#version 440 core
// One step of colour spreading into the uncovered part of a straight-alpha
// image: an uncovered pixel (alpha 0) takes the mean colour of itself and its
// four neighbours, while covered pixels stay fixed. Repeated, the colours of
// the edges bleed outwards and fade into the background colour, so that
// filtering the image later never pulls a foreign colour into its edges.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0) writeonly uniform image2D destination;   // any float format: the export and preview targets differ

uniform ivec2 size;

vec3 at(ivec2 q) { return texelFetch(source_image, clamp(q, ivec2(0), size - 1), 0).rgb; }

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, size)) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec4 c = texelFetch(source_image, p, 0);
    if (c.a > 0.0) {
        imageStore(destination, p, c);
        return;
    }
    vec3 sum = c.rgb + at(p + ivec2(1, 0)) + at(p - ivec2(1, 0)) + at(p + ivec2(0, 1)) + at(p - ivec2(0, 1));
    imageStore(destination, p, vec4(sum / 5.0, 0.0));
}
