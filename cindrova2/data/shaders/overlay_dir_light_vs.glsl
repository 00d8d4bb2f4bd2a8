#version 450 core
// The directional light: its ring and four parallel rays, placed by M, and
// the dashed line to its target while it is selected. The spot light's
// program is this one with SPOT_LIGHT defined (its cone edges and rim).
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

out vec4 v_color;
out float v_y;
out float v_dash;
flat out int v_kind;  // 0 solid, 1 dashed look-at line

#include "shaders/overlay_place_stripe.glinc"

void hide() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_color = vec4(0.0);
    v_y = 0.0;
    v_kind = 0;
    v_dash = 0.0;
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
    vec3 start = wa, clipped_start = wa, clipped_end = wb;
    vec4 p;
    float along, across, screen_length;
    if (!place_stripe(wa, wb, p, along, across, screen_length)) { hide(); return; }
    v_y = across;
    // The dashes count from the line's own start, also where the view cuts
    // that off; a start behind the eye has no point on the screen, so there
    // they count from where the line comes into view.
    float lead = 0.0;
    if (v_kind == 1 && (use_ortho == 1 || dot(cam_f, start - cam_pos) > 1e-4)) {
        get_clipped_line(clipped_start, clipped_end);
        vec4 cs = PV * vec4(start, 1.0), cc = PV * vec4(clipped_start, 1.0);
        lead = length(cc.xy / cc.w - cs.xy / cs.w);
    }
    v_dash = 40.0 * (lead + along * screen_length);
#ifdef SPOT_LIGHT
    p.z = max(p.z, 0.0);
#endif
    gl_Position = p;
}
