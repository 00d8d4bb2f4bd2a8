#version 450 core
// Coverage, clipping and texturing of the user interface's primitives.
//
// The back-end draws the frame in runs of primitives that sample at most one
// texture, each with a program built for what its run holds: HAS_* names a
// kind of primitive (or the rounded clip) whose coverage code is kept, and
// HAS_TEXTURE a run that samples u_textures[u_texture_id - 2] where a
// primitive names u_texture_id. A software rasterizer runs every branch of a shader for every
// fragment, so the code of kinds a run lacks would cost as much as its own.
// With ALL_FEATURES the program holds every kind (and is the start-up check).
#ifdef ALL_FEATURES
#define HAS_ROUNDED_CLIP
#define HAS_RECT_ROUNDED
#define HAS_RECT_ROUNDED_OUTLINE
#define HAS_CIRCLE
#define HAS_VERTEX_HSV
#define HAS_COLOR_RING
#define HAS_DASHED_LINE
#define HAS_LINE_AA
#define HAS_TEXTURE
#endif

#ifdef HAS_TEXTURE
uniform sampler2D u_textures[REFERENCED_TEXTURES];
uniform int u_texture_id;
#endif

flat in uint v_kind;
in vec2 v_pos;
in vec2 v_uv;
in vec4 v_color;
flat in vec2 v_origin;
flat in vec2 v_size;
flat in vec4 v_radii;
flat in float v_thickness;
flat in uint v_clip;
flat in vec4 v_clip_rect;
flat in uint v_clip_shape;
flat in int v_sample;

layout(location = 0) out vec4 out_color;

const uint KIND_RECT_ROUNDED = 3u;
const uint KIND_RECT_ROUNDED_OUTLINE = 4u;
const uint KIND_CIRCLE = 5u;
const uint KIND_VERTEX_HSV = 8u;
const uint KIND_COLOR_RING = 16u;
const uint KIND_DASHED_LINE = 17u;
const uint KIND_LINE_AA = 18u;
const uint KIND_POLY_LINE_AA = 19u;

const float PI = 3.14159265358979;

// Signed distance of p to the box of half size b with corner radii r
// (top-left, top-right, bottom-right, bottom-left), y growing downwards.
float rounded_box(vec2 p, vec2 b, vec4 r) {
    r = max(r, vec4(0.0));
    b = max(b - 0.5, vec2(0.0));
    float rho = p.x > 0.0 ? (p.y > 0.0 ? r.z : r.y) : (p.y > 0.0 ? r.w : r.x);
    vec2 q = rho + abs(p) - b;
    return min(max(q.x, q.y), 0.0) + length(max(q, vec2(0.0))) - rho;
}

vec3 hsv_to_rgb(float hue, float saturation, float value) {
    vec3 k = clamp(abs(fract(hue + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0) - 1.0, 0.0, 1.0);
    return value * mix(vec3(1.0), k, saturation);
}

float segment_distance(vec2 p, vec2 a, vec2 d) {
    float h = clamp(dot(p - a, d) / max(dot(d, d), 1e-12), 0.0, 1.0);
    return length(p - a - d * h);
}

// Texture 0 is plain white, 1 the error texture (red); the run's texture is
// sampled, any other number is transparent.
vec4 sample_texture(int index, vec2 uv) {
    if (index == 0) return vec4(1.0);
    if (index == 1) return vec4(1.0, 0.0, 0.0, 1.0);
#ifdef HAS_TEXTURE
    if (index == u_texture_id) return texture(u_textures[u_texture_id - 2], uv);
#endif
    return vec4(0.0);
}

void main() {
    vec4 color = v_color;
    vec2 p = v_pos;

    if (v_clip != 0u) {
        vec4 rect = v_clip_rect;
        if (p.x < rect.x || p.y < rect.y || p.x >= rect.x + rect.z || p.y >= rect.y + rect.w) {
            color.a = 0.0;
        }
#ifdef HAS_ROUNDED_CLIP
        else if ((v_clip & 0x80000000u) != 0u) {
            uint word = v_clip_shape;
            float rounding = float(word & 0xFFu);
            uint corners = (word >> 8) & 0xFFu;
            float radius = min(rect.z, rect.w) * 0.5 * clamp(rounding / 255.0, 0.0, 1.0);
            vec4 r = vec4((corners & 1u) != 0u ? radius : 0.0, (corners & 2u) != 0u ? radius : 0.0,
                          (corners & 4u) != 0u ? radius : 0.0, (corners & 8u) != 0u ? radius : 0.0);
            vec2 half_size = rect.zw * 0.5;
            float d = rounded_box(p - (rect.xy + half_size), half_size, r);
            color.a *= clamp(1.0 - d, 0.0, 1.0);
        }
#endif
    }

#ifdef HAS_RECT_ROUNDED
    if (v_kind == KIND_RECT_ROUNDED) {
        float d = rounded_box(p - v_origin, v_size * 0.5, v_radii);
        color.a *= clamp(1.0 - d, 0.0, 1.0);
    }
#endif
#ifdef HAS_RECT_ROUNDED_OUTLINE
    if (v_kind == KIND_RECT_ROUNDED_OUTLINE) {
        float outer = rounded_box(p - v_origin, v_size * 0.5, v_radii);
        float inner = rounded_box(p - v_origin, v_size * 0.5 - v_thickness, v_radii - v_thickness);
        color.a *= clamp(1.0 - outer, 0.0, 1.0) - clamp(1.0 - inner, 0.0, 1.0);
    }
#endif
#ifdef HAS_CIRCLE
    if (v_kind == KIND_CIRCLE) {
        float d = length(p - v_origin);
        color.a *= clamp(d - v_radii.x, 0.0, 1.0) * (1.0 - clamp(d - v_radii.y, 0.0, 1.0));
    }
#endif
#ifdef HAS_VERTEX_HSV
    if (v_kind == KIND_VERTEX_HSV) {
        color.rgb = hsv_to_rgb(color.r, color.g, color.b);
    }
#endif
#ifdef HAS_COLOR_RING
    if (v_kind == KIND_COLOR_RING) {
        vec2 u = vec2(2.0 * v_uv.x - 1.0, 2.0 * (1.0 - v_uv.y) - 1.0);
        float hue = (2.0 * PI + atan(u.y, u.x) - mod(v_radii.z, 2.0 * PI)) / (2.0 * PI);
        float rho = length(u);
        float f = 1.5 * fwidth(rho);
        float i = v_radii.x / v_radii.y;
        float ring_alpha = min(smoothstep(i, i + f, rho), 1.0 - smoothstep(1.0 - f, 1.0, rho));
        // The ring carries its alpha as its own colour's alpha too.
        color = color * (1.0 - ring_alpha) + vec4(hsv_to_rgb(hue, 1.0, 1.0), ring_alpha) * ring_alpha;
    }
#endif
#ifdef HAS_DASHED_LINE
    if (v_kind == KIND_DASHED_LINE) {
        color.a *= fract(v_uv.x) <= v_thickness ? 1.0 : 0.0;
    }
#endif
#ifdef HAS_LINE_AA
    if (v_kind == KIND_LINE_AA || v_kind == KIND_POLY_LINE_AA) {
        float s = segment_distance(p, v_origin, v_size);
        float smoothing = mix(0.9, sqrt(2.0) / 2.0, clamp(v_thickness - 1.0, 0.0, 1.0));
        color.a *= 1.0 - smoothstep(-smoothing, smoothing, s - v_thickness * 0.5);
    }
#endif

    out_color = color * sample_texture(v_sample, v_uv);
}
