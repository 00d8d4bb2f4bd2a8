#version 450 core
// The viewport's composed image: the simulator's final render with the
// anti-aliased overlay over it. The debug volume viewer has its own program:
// the rasteriser would run its code for every pixel here too.
in vec2 v_uv;
out vec4 out_color;
layout(binding = 0) uniform sampler2D image;
layout(binding = 1) uniform sampler2D overlay;
uniform vec2 pixel_ratio;
uniform bool render_overlay;
uniform bool straight_alpha;

void main() {
    vec4 s = texture(image, v_uv);
    s.rgb = pow(max(s.rgb, vec3(0.0)), vec3(2.2));
    if (straight_alpha) s.rgb *= s.a;
    vec4 o = vec4(0.0);
    if (render_overlay) {
        ivec2 texel = ivec2(v_uv * vec2(textureSize(overlay, 0)) * pixel_ratio);
        o = texelFetch(overlay, texel, 0);
    }
    vec4 r = s * (1.0 - o.a) + o;
    out_color = vec4(pow(max(r.rgb, vec3(0.0)), vec3(1.0 / 2.2)), 1.0);
}
