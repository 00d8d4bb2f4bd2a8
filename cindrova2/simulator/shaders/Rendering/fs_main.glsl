#version 440 core
// Shows a rendered image in the target, scaled to it: the image as the
// render passes left it, times `exposure`, and a straight alpha of 1 where
// `opaque` is set.
in vec2 v_uv;
layout(location = 0) out vec4 out_color;

layout(binding = 0) uniform sampler2D image;
uniform float exposure = 1.0;
uniform bool opaque = false;

void main() {
    vec4 c = textureLod(image, v_uv, 0.0);
    out_color = vec4(c.rgb * exposure, opaque ? 1.0 : c.a);
}
