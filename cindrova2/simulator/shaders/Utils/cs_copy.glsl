#version 440 core
// Copies a 2-D image texel for texel (texture unit 0 into image unit 0).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    // The work group is 8 deep; a 2-D copy uses its first layer only.
    if (gl_GlobalInvocationID.z != 0u || any(greaterThanEqual(p, imageSize(destination)))) return;
    imageStore(destination, p, texelFetch(source_image, min(p, textureSize(source_image, 0) - 1), 0));
}
