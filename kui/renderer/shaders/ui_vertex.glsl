#version 450 core
// Expands the user interface's primitives. There are no vertex attributes: the
// index value is the vertex word (bits 0-5 the primitive kind, 6-7 the quad
// corner, 8-31 the record's position in the primitive buffer in 4-byte units),
// and the record is read from the storage buffer.

layout(std430, binding = 0) readonly buffer Primitives {
    float prim[];
};

uniform mat4 u_proj;

flat out uint v_kind;
out vec2 v_pos;
out vec2 v_uv;
out vec4 v_color;
flat out vec2 v_origin;
flat out vec2 v_size;
flat out vec4 v_radii;
flat out float v_thickness;
flat out uint v_clip;
flat out vec4 v_clip_rect;   // the clip record's rectangle (x, y, w, h)
flat out uint v_clip_shape;  // its rounding word (rounded clips only)
flat out int v_sample;

const uint KIND_RECT = 1u;
const uint KIND_RECT_TEXTURED = 2u;
const uint KIND_RECT_ROUNDED = 3u;
const uint KIND_RECT_ROUNDED_OUTLINE = 4u;
const uint KIND_CIRCLE = 5u;
const uint KIND_VERTEX = 6u;
const uint KIND_VERTEX_TEXTURED = 7u;
const uint KIND_VERTEX_HSV = 8u;
const uint KIND_COLOR_RING = 16u;
const uint KIND_DASHED_LINE = 17u;
const uint KIND_LINE_AA = 18u;
const uint KIND_POLY_LINE_AA = 19u;

const float AA_MARGIN = 1.1;

uint p;   // the record's first word

float f(uint i) { return prim[p + i]; }
uint u(uint i) { return floatBitsToUint(prim[p + i]); }
vec2 v2(uint i) { return vec2(prim[p + i], prim[p + i + 1u]); }
vec4 color_at(uint i) { return unpackUnorm4x8(u(i)); }

// The corner radii (top-left, top-right, bottom-right, bottom-left) of a
// rounding word: byte 0 the rounding, byte 1 the corner bits.
vec4 corner_radii(vec2 size, uint word) {
    float rounding = float(word & 0xFFu);
    uint corners = (word >> 8) & 0xFFu;
    float radius = max(min(size.x, size.y) * 0.5 * rounding / 255.0 - 0.5, 0.0);
    return vec4((corners & 1u) != 0u ? radius : 0.0, (corners & 2u) != 0u ? radius : 0.0,
                (corners & 4u) != 0u ? radius : 0.0, (corners & 8u) != 0u ? radius : 0.0);
}

// True when the record at word q is a whole segment of the buffer whose point
// at word q + i is point: the neighbour segment of the same poly-line.
bool shares_point(int q, uint i, vec2 point) {
    if (q < 0 || uint(q) + 8u > uint(prim.length())) return false;
    return vec2(prim[uint(q) + i], prim[uint(q) + i + 1u]) == point;
}

void main() {
    uint word = uint(gl_VertexID);
    uint kind = word & 63u;
    uint corner = (word >> 6) & 3u;
    p = word >> 8;
    vec2 c = vec2(float(corner & 1u), float(corner >> 1));

    vec2 position = vec2(0.0);
    vec4 color = vec4(1.0);
    vec2 uv = vec2(0.0);
    int sample_index = 0;
    uint clip = 0u;
    vec2 origin = vec2(0.0);
    vec2 size = vec2(0.0);
    vec4 radii = vec4(0.0);
    float thickness = 0.0;

    if (kind == KIND_RECT) {
        origin = v2(0u);
        size = v2(2u);
        position = origin + c * size;
        color = color_at(4u);
        clip = u(5u);
    } else if (kind == KIND_RECT_TEXTURED) {
        origin = v2(0u);
        size = v2(2u);
        position = origin + c * size;
        uv = mix(v2(4u), v2(6u), c);
        color = color_at(8u);
        sample_index = int(u(9u));
        clip = u(10u);
    } else if (kind == KIND_RECT_ROUNDED || kind == KIND_RECT_ROUNDED_OUTLINE) {
        vec2 pos = v2(0u);
        size = v2(2u);
        color = color_at(4u);
        origin = pos + size * 0.5;
        position = pos + c * size;
        if (kind == KIND_RECT_ROUNDED) {
            radii = corner_radii(size, u(5u));
            clip = u(6u);
        } else {
            thickness = f(5u);
            radii = corner_radii(size, u(6u));
            clip = u(7u);
        }
    } else if (kind == KIND_CIRCLE) {
        origin = v2(0u);
        float inner = f(2u);
        float outer = f(3u);
        radii.x = max(inner, 0.0) - 0.5;
        radii.y = max(outer - 0.5, 0.0);
        position = origin + (2.0 * c - 1.0) * outer;
        size = vec2(2.0 * outer);
        color = color_at(4u);
        clip = u(5u);
    } else if (kind == KIND_VERTEX) {
        position = v2(0u);
        color = color_at(2u);
        clip = u(3u);
    } else if (kind == KIND_VERTEX_TEXTURED) {
        position = v2(0u);
        uv = v2(2u);
        color = color_at(4u);
        sample_index = int(u(5u));
        clip = u(6u);
    } else if (kind == KIND_VERTEX_HSV) {
        position = v2(0u);
        color = vec4(f(2u), f(3u), f(4u), f(5u));
        clip = u(6u);
    } else if (kind == KIND_COLOR_RING) {
        origin = v2(0u);
        float outer = f(3u);
        radii = vec4(f(2u), outer, f(4u), 0.0);
        color = vec4(0.0);
        position = origin + (2.0 * c - 1.0) * outer;
        uv = c;
        size = vec2(outer);
        clip = u(5u);
    } else if (kind == KIND_DASHED_LINE) {
        vec2 p0 = v2(0u);
        vec2 p1 = v2(2u);
        float line_thickness = f(4u);
        float dash = f(5u);
        float gap = f(6u);
        vec2 d = p1 - p0;
        float len = length(d);
        vec2 x = len > 0.0 ? d / len : vec2(1.0, 0.0);
        vec2 y = vec2(-x.y, x.x);
        float k = 1.0 / max(ceil(dash + gap), 1.0);
        position = p0 - 0.5 * x - 0.5 * line_thickness * y + c.x * len * x + c.y * line_thickness * y;
        uv = vec2(c.x * (ceil(len) + 0.5) * k, c.y);
        origin = p0;
        size = vec2(dash, gap);
        thickness = dash * k;
        color = color_at(7u);
        clip = u(8u);
    } else if (kind == KIND_LINE_AA) {
        vec2 p0 = v2(0u);
        vec2 p1 = v2(2u);
        thickness = f(4u);
        color = color_at(5u);
        clip = u(6u);
        float width = thickness + 2.0 * AA_MARGIN;
        float r = width * 0.5;
        vec2 d = p1 - p0;
        vec2 x = normalize(d);
        vec2 y = vec2(-x.y, x.x);
        float n = length(d) + width;
        position = p0 - r * x - r * y + c.x * n * x + c.y * width * y;
        uv = vec2(c.x * n - width * 0.5, (2.0 * c.y - 1.0) * width);
        origin = p0;
        size = d;
    } else if (kind == KIND_POLY_LINE_AA) {
        vec2 a = v2(0u);
        vec2 b = v2(2u);
        vec2 e = b - a;
        vec2 x = normalize(e);
        vec2 t = vec2(-x.y, x.x);
        thickness = f(4u);
        color = color_at(5u);
        clip = u(6u);
        int place = int(u(7u));
        bool joint = (place == -1 && c.x == 1.0) || (place == 1 && c.x == 0.0) || place == 0;
        // A joint needs its neighbour segment: the previous record's second
        // point is this one's first, the next record's first is this one's
        // second. Without one (a single segment) the end is a cap.
        int q = c.x == 0.0 ? int(p) - 8 : int(p) + 8;
        if (joint && !shares_point(q, c.x == 0.0 ? 2u : 0u, c.x == 0.0 ? a : b)) joint = false;
        vec2 m = x;
        if (joint) {
            vec2 neighbour = c.x == 0.0 ? vec2(prim[q], prim[q + 1]) : vec2(prim[q + 2], prim[q + 3]);
            vec2 v = neighbour - (c.x == 0.0 ? a : b);
            if (c.x == 0.0) v = -v;
            m = normalize(x + normalize(v));
        }
        m = vec2(-m.y, m.x);
        float width = thickness + 2.0 * AA_MARGIN;
        float r = width * 0.5;
        float n = length(e) + width;
        position = a + c.x * e + m * (2.0 * c.y - 1.0) * r / dot(m, t);
        if (!joint && c.x == 0.0) position -= r * x;
        if (!joint && c.x == 1.0) position += r * x;
        uv = vec2(c.x * n - width * 0.5, (2.0 * c.y - 1.0) * width);
        origin = a;
        size = e;
    }

    v_kind = kind;
    v_pos = position;
    v_uv = uv;
    v_color = color;
    v_origin = origin;
    v_size = size;
    v_radii = radii;
    v_thickness = thickness;
    v_clip = clip;
    // The clip record is read here once a vertex, not by every fragment.
    uint q = clip & 0x7FFFFFFFu;
    v_clip_rect = clip != 0u ? vec4(prim[q], prim[q + 1u], prim[q + 2u], prim[q + 3u]) : vec4(0.0);
    v_clip_shape = (clip & 0x80000000u) != 0u ? floatBitsToUint(prim[q + 4u]) : 0u;
    v_sample = sample_index;
    gl_Position = u_proj * vec4(position, 0.0, 1.0);
}
