#version 440 core
// Composites the backplate image (unit 0) under the rendered image (unit 1,
// premultiplied alpha) into image unit 0. "scale" maps the target onto the
// camera frame (the frame is [0, 1]² after the scale about the centre); the
// image then covers the frame, keeping its aspect ratio and cropping what
// overhangs. Decoded images keep their top row first, so rows are flipped.
// Outside the image nothing is added. "straight_alpha" images are
// premultiplied before compositing.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D backplate;
layout(binding = 1) uniform sampler2D target_image;
// Stored in the format of the texture bound: the render targets' RGBA32F or
// the export's RGBA16F.
layout(binding = 0) writeonly uniform image2D destination;

uniform float cam_aspect_ratio;
uniform float tex_aspect_ratio;
uniform vec2 scale;
uniform vec2 size;
uniform bool straight_alpha;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, ivec2(size))) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec4 front = texelFetch(target_image, p, 0);
    vec2 frame = ((vec2(p) + 0.5) / size - 0.5) * scale + 0.5;
    vec2 uv = frame;
    if (tex_aspect_ratio > cam_aspect_ratio) uv.x = (frame.x - 0.5) * cam_aspect_ratio / tex_aspect_ratio + 0.5;
    else if (tex_aspect_ratio > 0.0) uv.y = (frame.y - 0.5) * tex_aspect_ratio / max(cam_aspect_ratio, 1e-6) + 0.5;
    vec4 back = vec4(0.0);
    if (all(greaterThanEqual(uv, vec2(0.0))) && all(lessThanEqual(uv, vec2(1.0)))) {
        back = textureLod(backplate, vec2(uv.x, 1.0 - uv.y), 0.0);
        if (straight_alpha) back.rgb *= back.a;
    }
    float coverage = clamp(front.a, 0.0, 1.0);
    imageStore(destination, p, vec4(front.rgb + (1.0 - coverage) * back.rgb, coverage + (1.0 - coverage) * back.a));
}
