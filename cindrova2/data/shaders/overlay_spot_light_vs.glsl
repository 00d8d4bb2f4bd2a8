#version 450 core
// The spot light: its cone edges and rim, placed by M, and
// the dashed line to its target while it is selected.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PV;
uniform vec2 res;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform mat4 M;
uniform vec3 light_pos, target_pos;
uniform int selected;

const int MANIP_LIGHT_USE_LINE = 1 << 2;
const int MANIP_LIGHT_LOOK_AT_CIRCLE = 1 << 3;

const float STRIPE_ALONG[6] = float[](0.0, 1.0, 0.0, 1.0, 1.0, 0.0);
const float STRIPE_ACROSS[6] = float[](-1.0, -1.0, 1.0, -1.0, 1.0, 1.0);

out vec4 v_color;
out float v_y;
out float v_dash;
flat out int v_kind;  // 0 solid, 1 dashed look-at line

// Clips a world segment to the view's side planes and to the camera plane.
bool get_clipped_line(inout vec3 a, inout vec3 b) {
    for (int i = 0; i < 5; i++) {
        vec3 n;
        float offset = 0.0;
        if (i < 4) {
            if (normals[i].w == 0.0 || use_ortho == 1) continue;
            n = -normals[i].xyz;
        } else {
            if (use_ortho == 1) continue;
            n = cam_f;
            offset = 1e-4;
        }
        float da = dot(n, a - cam_pos) - offset, db = dot(n, b - cam_pos) - offset;
        if (da < 0.0 && db < 0.0) return false;
        if (da < 0.0) a = mix(a, b, da / (da - db));
        else if (db < 0.0) b = mix(a, b, da / (da - db));
    }
    return true;
}

// A corner of the stripe from na to nb (normalised device coordinates),
// offset across by width along the screen normal.
vec4 stripe_at(vec3 na, vec3 nb, float along, float across, float width) {
    vec2 d = (nb.xy - na.xy) * vec2(res.x / res.y, 1.0);
    if (dot(d, d) < 1e-14) d = vec2(1.0, 0.0);
    vec2 n = normalize(vec2(-d.y, d.x)) * across * width;
    n.x *= res.y / res.x;
    vec3 p = mix(na, nb, along);
    return vec4(p.xy + n, p.z, 1.0);
}

void hide() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_color = vec4(0.0);
    v_y = 0.0;
    v_kind = 0;
    v_dash = 0.0;
}


// The stripe corner of this vertex for the world segment wa-wb, 2 pixels
// wide at the interpolated depth; false when the segment is out of view.
bool place_stripe(vec3 wa, vec3 wb, out vec4 position, out float along, out float across, out float screen_length) {
    if (!get_clipped_line(wa, wb)) return false;
    vec4 ca = PV * vec4(wa, 1.0), cb = PV * vec4(wb, 1.0);
    int corner = gl_VertexID % 6;
    along = STRIPE_ALONG[corner];
    across = STRIPE_ACROSS[corner];
    vec3 na = ca.xyz / ca.w, nb = cb.xyz / cb.w;
    screen_length = length(nb.xy - na.xy);
    position = stripe_at(na, nb, along, across, 2.0 / res.y);
    return true;
}

void main() {
    vec4 record = vertices[gl_VertexID];
    int mode = floatBitsToInt(record.w);
    int index = floatBitsToInt(record.z) & 0xffff;
    vec4 a = line_vertices[index], b = line_vertices[index + 1];
    v_color = unpackUnorm4x8(floatBitsToUint(a.w));
    v_kind = 0;
    v_dash = 0.0;
    vec3 wa, wb;
    if ((mode & MANIP_LIGHT_LOOK_AT_CIRCLE) != 0) {
        if (selected == 0) { hide(); return; }
        wa = light_pos;
        wb = target_pos;
        v_kind = 1;
    } else {
        wa = (M * vec4(a.xyz, 1.0)).xyz;
        wb = (M * vec4(b.xyz, 1.0)).xyz;
    }
    vec4 p;
    float along, across, screen_length;
    if (!place_stripe(wa, wb, p, along, across, screen_length)) { hide(); return; }
    v_y = across;
    v_dash = 40.0 * along * screen_length;
    p.z = max(p.z, 0.0);
    gl_Position = p;
}
