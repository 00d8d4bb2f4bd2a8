#version 440 core
// Abstraction: the flattened colours (unit 0) darkened by the stroke image
// (unit 1, 1 = no stroke). The alpha of the colour image is kept.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler2D colour_image;
layout(binding = 1) uniform sampler2D stroke_image;
// The finished image: stored in the format of the texture bound (the render
// targets' RGBA32F or the export's RGBA16F).
layout(binding = 0) writeonly uniform image2D destination;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (gl_GlobalInvocationID.z != 0u || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec4 c = texelFetch(colour_image, min(p, textureSize(colour_image, 0) - 1), 0);
    float stroke = texelFetch(stroke_image, min(p, textureSize(stroke_image, 0) - 1), 0).x;
    imageStore(destination, p, vec4(c.rgb * clamp(stroke, 0.0, 1.0), c.a));
}
