#version 450 core
// One overlay sample into the accumulation texture: a quarter of each of
// the four sub-pixel samples sums to the anti-aliased overlay.
in vec2 v_uv;
out vec4 out_color;
layout(binding = 0) uniform sampler2D overlay_sample;
uniform vec2 pixel_ratio;
void main() {
    ivec2 texel = ivec2(v_uv * vec2(textureSize(overlay_sample, 0)) * pixel_ratio);
    out_color = texelFetch(overlay_sample, texel, 0) * 0.25;
}
