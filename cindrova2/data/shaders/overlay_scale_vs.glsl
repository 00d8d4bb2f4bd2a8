#version 450 core
// The scale gizmo: end boxes, axis bars, centre box and plane handles of one
// record, turned with the node. The bars stretch with a running scale drag;
// lines are screen-space stripes clipped to the view.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PVM, PV, M, PVM_head;
uniform vec3 gizmo_scale;
uniform int hover_mask;
uniform vec4 line_x, line_y, line_z;
uniform vec2 res;
uniform int use_ortho;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;

#include "shaders/overlay_gizmo.glinc"

const vec4 COL_CENTER_BOX = vec4(0.88, 0.88, 0.88, 0.7);
const int MANIP_SCALE_MASK_HOVER_FOREGROUND = 1 << 6;
const int MANIP_SCALE_MASK_MOVING = (1 << 7) | (1 << 8) | (1 << 9) | (1 << 10);
const int MANIP_SCALE_MASK_ALPHA_AXIS = 1 << 11;
const int MANIP_SCALE_MASK_ALPHA = 1 << 12;
const int MANIP_SCALE_MASK_GIZMO = 1 << 13;
const int MANIP_SCALE_MASK_ALPHA_CORNER = 1 << 14;
const int MANIP_SCALE_MASK_ALPHA_AXIS_LINE = 1 << 21;
const int MANIP_SCALE_MASK_LINE = 1 << 22;
const int MANIP_SCALE_MASK_CENTER_BOX = 1 << 24;

void main() {
    vec4 record = vertices[gl_VertexID];
    int mode = floatBitsToInt(record.w);
    int axis = mode & MANIP_MODE_MASK;
    int corner = gl_VertexID % 6;
    v_color = axis_color(axis);
    v_y = 0.0;
    v_kind = 0;
    int faint = MANIP_SCALE_MASK_ALPHA | MANIP_SCALE_MASK_ALPHA_AXIS | MANIP_SCALE_MASK_ALPHA_AXIS_LINE;
    if ((mode & faint) != 0) v_color.a = 0.6;
    if ((mode & MANIP_SCALE_MASK_ALPHA_CORNER) != 0) v_color.a = 0.7;
    if ((mode & MANIP_SCALE_MASK_CENTER_BOX) != 0) v_color = COL_CENTER_BOX;
    bool selected = (hover_mask & mode & 0xfffffc) != 0;

    if ((mode & MANIP_SCALE_MASK_LINE) != 0) {
        if (!selected || (hover_mask & MANIP_SCALE_MASK_MOVING) != 0) { hide(); return; }
        place_line_record(record, corner);
        return;
    }
    if (!selected) { hide(); return; }
    if ((mode & MANIP_SCALE_MASK_ALPHA_AXIS_LINE) != 0) {
        vec4 l = axis == 0 ? line_x : axis == 1 ? line_y : line_z;
        v_y = record.y;
        v_kind = 1;
        gl_Position = stripe_at(vec3(l.xy, 0.999), vec3(l.zw, 0.999), record.x * 0.5 + 0.5, -record.y, 6.666 / res.x);
        return;
    }
    vec3 p = record.xyz;
    if ((mode & MANIP_SCALE_MASK_GIZMO) != 0) p[axis] *= gizmo_scale[axis];
    mat4 m = (mode & MANIP_SCALE_MASK_HOVER_FOREGROUND) != 0 ? PVM_head : PVM;
    gl_Position = m * vec4(p, 1.0);
}
