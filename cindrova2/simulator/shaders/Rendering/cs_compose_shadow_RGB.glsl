#version 440 core
// The shadow layer of the shapes: the post-processed shapes (unit 1,
// premultiplied) laid over the shadow image (unit 0: the ground and the
// shapes' occlusion as grey values), written to image unit 0. The result is
// opaque wherever the shadow image covers.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D shadow_image;
layout(binding = 1) uniform sampler2D shapes_image;
layout(binding = 0) writeonly uniform image2D destination;   // any float format: the export and preview targets differ

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination))) || any(greaterThanEqual(p, textureSize(shapes_image, 0))))
        return;
    vec4 shadow = texelFetch(shadow_image, p, 0);
    vec4 shapes = texelFetch(shapes_image, p, 0);
    float cover = clamp(shapes.a, 0.0, 1.0);
    imageStore(destination, p, vec4(shapes.rgb + (1.0 - cover) * shadow.rgb, cover + (1.0 - cover) * shadow.a));
}
