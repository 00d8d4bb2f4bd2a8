#version 450 core
// The debug volume viewer's image: one slice of a 3D texture, its values
// mapped to colours.
in vec2 v_uv;
out vec4 out_color;
layout(binding = 2) uniform sampler3D volume;
layout(binding = 3) uniform usampler3D volume_uint;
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
        if (show_clipped && (any(lessThan(n, vec4(0.0))) || any(greaterThan(n, vec4(1.0))))) c = clipped_color;
    }
    out_color = vec4(c, 1.0);
}
