#version 450 core
// The viewport's composed image: the simulator's final render with the
// anti-aliased overlay over it, or the debug volume viewer's slice.
// PLACEHOLDER_PATH compiles one of them alone (1: the composition, 2: the
// viewer), for the rasteriser runs the code of both branches for every pixel;
// 0 keeps both.
#ifndef PLACEHOLDER_PATH
#define PLACEHOLDER_PATH 0
#endif
in vec2 v_uv;
out vec4 out_color;
layout(binding = 0) uniform sampler2D image;
layout(binding = 1) uniform sampler2D overlay;
layout(binding = 2) uniform sampler3D volume;
layout(binding = 3) uniform usampler3D volume_uint;
uniform bool render_viewport;
uniform vec2 pixel_ratio;
uniform bool render_overlay;
uniform bool straight_alpha;
uniform float slice;
uniform int slice_direction;
uniform float min_range;
uniform float max_range;
uniform float scale;
uniform ivec3 swizzles;
uniform bool as_uint;
uniform bool show_clipped;
uniform bool show_nan;
uniform bool show_inf;
uniform bool log_colors;
uniform vec3 clipped_color;
uniform vec3 nan_color;
uniform vec3 inf_color;

vec3 log_band(vec3 color) {
    float v = length(color / scale);
    float L = log(abs(v)) / log(10.0);
    float f = floor(L + 7.0);
    float i = floor(255.0 * (L + 7.0 - f));
    if (f < 0.0) return vec3(0.0);
    if (f >= 8.0) return vec3(1.0);
    vec3 bands[8] = vec3[8](vec3(1, 0, 0), vec3(0, 1, 0), vec3(0, 0, 1), vec3(1, 1, 0), vec3(1, 0, 1), vec3(0, 1, 1),
                            vec3(1, 0.5, 0), vec3(1, 1, 1));
    return mix(bands[int(f)], vec3(1.0), pow(i / 255.0, 2.2));
}

void main() {
#if PLACEHOLDER_PATH != 2
    if (render_viewport) {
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
        return;
    }
#endif
#if PLACEHOLDER_PATH != 1
    vec3 uvw = vec3(v_uv, slice);
    if (slice_direction == 0) uvw = vec3(slice, v_uv.x, v_uv.y);
    else if (slice_direction == 1) uvw = vec3(v_uv.x, slice, v_uv.y);
    vec4 s = as_uint ? vec4(texture(volume_uint, uvw)) : texture(volume, uvw);
    vec3 c;
    if (show_nan && any(isnan(s))) {
        c = nan_color;
    } else if (show_inf && any(isinf(s))) {
        c = inf_color;
    } else if (log_colors) {
        c = log_band(vec3(s[swizzles.r], s[swizzles.g], s[swizzles.b]));
    } else {
        vec4 n = (s / scale - min_range) / (max_range - min_range);
        c = vec3(n[swizzles.r], n[swizzles.g], n[swizzles.b]);
    }
    // Only the shown components count as clipped.
    if (show_clipped && (any(lessThan(c, vec3(0.0))) || any(greaterThan(c, vec3(1.0))))) c = clipped_color;
    out_color = vec4(c, 1.0);
#else
    out_color = vec4(0.0, 0.0, 0.0, 1.0);
#endif
}
