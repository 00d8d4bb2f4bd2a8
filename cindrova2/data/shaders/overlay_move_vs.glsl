#version 450 core
// The move gizmo: arrows, plane handles and axis lines of one record. The
// hover mask picks among the alternative pieces; lines are screen-space
// stripes clipped to the view.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PVM, PV, M, PVM_head_x, PVM_head_y, PVM_head_z;
uniform int hover_mask;
uniform vec4 line_x, line_y, line_z, line_moving;
uniform vec2 res;
uniform int use_ortho;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;

#include "shaders/overlay_gizmo.glinc"

const int MANIP_MASK_HOVER_FOREGROUND = 1 << 12;
const int MANIP_MASK_ALPHA = 1 << 13;
const int MANIP_MASK_MOVING = (1 << 14) | (1 << 15) | (1 << 16) | (1 << 17);
const int MANIP_MASK_ALPHA_AXIS = 1 << 18;
const int MANIP_MASK_MOVING_LINE = 1 << 19;
const int MANIP_MASK_LINE = 1 << 20;

void main() {
    vec4 record = vertices[gl_VertexID];
    int mode = floatBitsToInt(record.w);
    int axis = mode & MANIP_MODE_MASK;
    int corner = gl_VertexID % 6;
    v_color = axis_color(axis);
    v_y = 0.0;
    v_kind = 0;
    if ((mode & (MANIP_MASK_ALPHA | MANIP_MASK_ALPHA_AXIS)) != 0) v_color.a = 0.4;
    bool selected = (hover_mask & mode & 0xfffffc) != 0;

    if ((mode & MANIP_MASK_LINE) != 0) {
        if (!selected || (hover_mask & MANIP_MASK_MOVING) != 0) { hide(); return; }
        place_line_record(record, corner);
        return;
    }
    if (!selected) { hide(); return; }
    if ((mode & (MANIP_MASK_ALPHA_AXIS | MANIP_MASK_MOVING_LINE)) != 0) {
        bool moving_line = (mode & MANIP_MASK_MOVING_LINE) != 0;
        vec4 l = axis == 0 ? line_x : axis == 1 ? line_y : axis == 2 ? line_z : line_moving;
        float depth = moving_line ? 0.999 : 0.99;
        v_y = record.y;
        v_kind = 1;
        v_color.a = moving_line ? 1.0 : 0.85;
        gl_Position = stripe_at(vec3(l.xy, depth), vec3(l.zw, depth), record.x * 0.5 + 0.5, -record.y,
                                (moving_line ? 4.444 : 6.666) / res.x);
        return;
    }
    mat4 m = PVM;
    if ((mode & MANIP_MASK_HOVER_FOREGROUND) != 0) m = axis == 0 ? PVM_head_x : axis == 1 ? PVM_head_y : PVM_head_z;
    gl_Position = m * vec4(record.xyz, 1.0);
}
