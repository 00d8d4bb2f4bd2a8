#version 450 core
// The base of a vector-field display: the grid box's edges (white on the
// hovered slice handle's axis), the dashed axis lines of hovered handles and
// the slice plane.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PV;
uniform vec2 res;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform mat4 M;
uniform float manip_scale;
uniform vec3 manip_hover;
uniform float offset;
uniform int mode0;
uniform int axis;

const int MANIP_VECTOR_FORCE_USE_LINE = 0x4;
const int MANIP_VECTOR_FORCE_PLANE = 0x10;
const int MANIP_VECTOR_FORCE_AXIS_X = 0x20;
const int MANIP_VECTOR_FORCE_AXIS_Y = 0x40;
const int MANIP_VECTOR_FORCE_AXIS_Z = 0x80;
const int MANIP_VECTOR_FORCE_HOVER_HIGHLIGHT_X = 0x100;
const int MANIP_VECTOR_FORCE_HOVER_HIGHLIGHT_Y = 0x200;
const int MANIP_VECTOR_FORCE_HOVER_HIGHLIGHT_Z = 0x400;

out vec4 v_color;
out float v_y;
out vec3 v_model;
flat out int v_kind;  // 0 line, 1 plane, 2 dashed axis line

#include "shaders/overlay_place_stripe.glinc"

void hide() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_color = vec4(0.0);
    v_y = 0.0;
    v_kind = 0;
    v_model = vec3(0.0);
}

// The slice plane's model point turned perpendicular to the slice axis.
vec3 onto_axis(vec3 p) { return axis == 0 ? p.zxy : axis == 1 ? p.xzy : p; }

void main() {
    vec4 record = vertices[gl_VertexID];
    int mode = floatBitsToInt(record.w);
    v_y = 0.0;
    v_model = vec3(0.0);
    if ((mode & MANIP_VECTOR_FORCE_PLANE) != 0) {
        if (mode0 == 0) { hide(); return; }
        vec3 p = record.xyz;
        p.z += 2.0 * offset;
        v_color = vec4(0.0, 0.0, 0.0, 0.7);
        v_kind = 1;
        gl_Position = PV * M * vec4(onto_axis(p), 1.0);
        return;
    }
    int index = floatBitsToInt(record.z) & 0xffff;
    vec4 a = line_vertices[index], b = line_vertices[index + 1];
    v_color = unpackUnorm4x8(floatBitsToUint(a.w));
    v_kind = 0;
    vec3 wa, wb;
    int axis_bits = mode & (MANIP_VECTOR_FORCE_AXIS_X | MANIP_VECTOR_FORCE_AXIS_Y | MANIP_VECTOR_FORCE_AXIS_Z);
    if (axis_bits != 0) {
        int k = axis_bits == MANIP_VECTOR_FORCE_AXIS_X ? 0 : axis_bits == MANIP_VECTOR_FORCE_AXIS_Y ? 1 : 2;
        if (manip_hover[k] == 0.0) { hide(); return; }
        vec3 centre = (M * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
        vec3 dir = normalize(mat3(M)[k]);
        wa = centre + dir * (a[k] * 2.0 * manip_scale);
        wb = centre + dir * (b[k] * 2.0 * manip_scale);
        v_color = vec4(1.0);
        v_kind = 2;
    } else {
        wa = (M * vec4(a.xyz, 1.0)).xyz;
        wb = (M * vec4(b.xyz, 1.0)).xyz;
        bool lit = ((mode & MANIP_VECTOR_FORCE_HOVER_HIGHLIGHT_X) != 0 && manip_hover.x != 0.0) ||
                   ((mode & MANIP_VECTOR_FORCE_HOVER_HIGHLIGHT_Y) != 0 && manip_hover.y != 0.0) ||
                   ((mode & MANIP_VECTOR_FORCE_HOVER_HIGHLIGHT_Z) != 0 && manip_hover.z != 0.0);
        if (lit) v_color = vec4(1.0);
    }
    vec4 p;
    float along, across, screen_length, at;
    if (!place_stripe(wa, wb, p, along, across, screen_length, at)) { hide(); return; }
    v_y = across;
    v_model = mix(a.xyz, b.xyz, at);
    gl_Position = vec4(p.xy, 0.5, 1.0);
}
