#version 450 core
// The rotate gizmo: three rings, the camera-facing circle, the shaded ball
// and, while a ring is dragged, the swept sector with its two spokes and the
// axis line. Rings are screen-space stripes.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PVM, PV, M, PVM_arc, PVM_arrow_start, PVM_arrow_end, M_dir, M_whole, PVM_foreground;
uniform int hover_mask;
uniform int arc_mode;
uniform float angle_start, angle_end;
uniform vec4 line;
uniform vec2 res;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_pos_ortho, cam_f, cam_r, cam_u;
uniform int cam_ortho;
uniform vec2 ortho_ndc_multiplier;
uniform float orthographic_width;
uniform vec3 light_pos;
uniform float light_r;

const vec4 COL_RED = vec4(255.0, 45.0, 70.0, 255.0) / 255.0;
const vec4 COL_GREEN = vec4(28.0, 170.0, 2.0, 255.0) / 255.0;
const vec4 COL_BLUE = vec4(0.0, 137.0, 255.0, 255.0) / 255.0;
const vec4 COL_WHITE = vec4(1.0);
const vec4 COL_SPHERE = vec4(0.1, 0.1, 0.1, 0.3);
const int MANIP_MODE_MASK = 0x3;
const int MANIP_ROTATE_MASK_X = 1 << 10;
const int MANIP_ROTATE_MASK_Y = 1 << 11;
const int MANIP_ROTATE_MASK_Z = 1 << 12;
const int MANIP_ROTATE_MASK_PLANE = 1 << 13;
const int MANIP_ROTATE_MASK_ARROW_START = 1 << 15;
const int MANIP_ROTATE_MASK_ARROW_END = 1 << 16;
const int MANIP_ROTATE_MASK_AXIS_LINE = 1 << 17;
const int MANIP_ROTATE_MASK_LINE = 1 << 18;
const int MANIP_ROTATE_LOOK_AT_CIRCLE = 1 << 19;
const int MANIP_ROTATE_SPHERE = 1 << 20;
const int MANIP_ROTATE_DISABLE_ON_DIR = 1 << 21;
const int MANIP_ROTATE_SPECIAL_DIR = 1 << 22;
const int MANIP_ROTATE_SHOW_WHOLE_X = 1 << 23;
const int MANIP_ROTATE_SHOW_WHOLE_Y = 1 << 24;
const int MANIP_ROTATE_SHOW_WHOLE_Z = 1 << 25;

out vec4 v_color;
out float v_y;
out vec3 v_world;
out vec2 v_local;
flat out int v_kind;  // 0 mesh, 1 axis stripe, 2 ring stripe, 3 ball, 4 swept sector
flat out int v_horizon;

vec4 axis_color(int axis) { return axis == 0 ? COL_RED : axis == 1 ? COL_GREEN : axis == 2 ? COL_BLUE : COL_WHITE; }

#define CLIP_ORTHO cam_ortho
#include "shaders/overlay_clip.glinc"
#include "shaders/overlay_stripe.glinc"

void hide() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_color = vec4(0.0);
    v_y = 0.0;
    v_kind = 0;
    v_world = vec3(0.0);
    v_local = vec2(0.0);
    v_horizon = 0;
}

void main() {
    vec4 record = vertices[gl_VertexID];
    int mode = floatBitsToInt(record.w);
    int axis = mode & MANIP_MODE_MASK;
    int corner = gl_VertexID % 6;
    bool selected = (hover_mask & mode & 0xfffffc) != 0;
    bool aimed = (hover_mask & MANIP_ROTATE_DISABLE_ON_DIR) != 0;
    bool dragging = (hover_mask & MANIP_ROTATE_MASK_AXIS_LINE) != 0;
    if (!selected || (aimed && (mode & MANIP_ROTATE_DISABLE_ON_DIR) != 0)) { hide(); return; }
    vec4 drag_color = (hover_mask & MANIP_ROTATE_MASK_X) != 0 ? COL_RED
                    : (hover_mask & MANIP_ROTATE_MASK_Y) != 0 ? COL_GREEN : COL_BLUE;
    v_color = drag_color;
    v_y = 0.0;
    v_kind = 0;
    v_world = vec3(0.0);
    v_local = vec2(0.0);
    v_horizon = 0;

    if ((mode & MANIP_ROTATE_MASK_LINE) != 0) {
        int index = floatBitsToInt(record.z) & 0xffff;
        vec4 a = line_vertices[index], b = line_vertices[index + 1];
        bool look_at = (mode & MANIP_ROTATE_LOOK_AT_CIRCLE) != 0;
        bool whole = look_at || (axis == 2 && (hover_mask & MANIP_ROTATE_SHOW_WHOLE_X) != 0) ||
                     (axis == 1 && (hover_mask & MANIP_ROTATE_SHOW_WHOLE_Y) != 0) ||
                     (axis == 0 && (hover_mask & MANIP_ROTATE_SHOW_WHOLE_Z) != 0);
        vec3 wa, wb;
        if (whole) {
            vec2 pa = axis == 0 ? a.xy : axis == 1 ? a.xz : a.yz;
            vec2 pb = axis == 0 ? b.xy : axis == 1 ? b.xz : b.yz;
            wa = (M_whole * vec4(pa, 0.0, 1.0)).xyz;
            wb = (M_whole * vec4(pb, 0.0, 1.0)).xyz;
        } else {
            mat4 m = aimed && (mode & MANIP_ROTATE_SPECIAL_DIR) != 0 ? M_dir : M;
            wa = (m * vec4(a.xyz, 1.0)).xyz;
            wb = (m * vec4(b.xyz, 1.0)).xyz;
        }
        if (!get_clipped_line(wa, wb)) { hide(); return; }
        vec4 ca = PV * vec4(wa, 1.0), cb = PV * vec4(wb, 1.0);
        float along = STRIPE_ALONG[corner];
        v_color = unpackUnorm4x8(floatBitsToUint(a.w));
        v_y = STRIPE_ACROSS[corner];
        v_kind = 2;
        v_world = mix(wa, wb, along);
        v_horizon = !dragging && !whole ? 1 : 0;
        float t = look_at ? 1.5 * 1.5 : dragging ? 3.333 : 3.333 * 1.5;
        vec4 p = stripe_at(ca.xyz / ca.w, cb.xyz / cb.w, along, v_y, t / res.y);
        if (!look_at && !dragging) {
            // Rings seen edge-on thin out towards the sides of the ball.
            vec3 c = mix(ca.xyz / ca.w, cb.xyz / cb.w, along);
            vec3 to_point = normalize(v_world - light_pos);
            vec2 k = vec2(max(0.7, 1.0 - abs(dot(cam_r, to_point))), max(0.7, 1.0 - abs(dot(cam_u, to_point))));
            p.xy = c.xy + (p.xy - c.xy) * k;
        }
        gl_Position = p;
        return;
    }
    if ((mode & MANIP_ROTATE_SPHERE) != 0) {
        if (dragging) { hide(); return; }
        v_world = light_pos + record.xyz * light_r;
        v_color = COL_SPHERE;
        v_kind = 3;
        gl_Position = PV * vec4(v_world, 1.0);
        return;
    }
    if ((mode & MANIP_ROTATE_MASK_AXIS_LINE) != 0) {
        v_y = record.y;
        v_kind = 1;
        gl_Position = stripe_at(vec3(line.xy, 0.999), vec3(line.zw, 0.999), record.x * 0.5 + 0.5, -record.y, 6.666 / res.x);
        return;
    }
    if ((mode & MANIP_ROTATE_MASK_PLANE) != 0) {
        v_local = record.xy;
        v_kind = 4;
        gl_Position = PVM_arc * vec4(record.xyz, 1.0);
        return;
    }
    if ((mode & MANIP_ROTATE_MASK_ARROW_START) != 0) gl_Position = PVM_arrow_start * vec4(record.xyz, 1.0);
    else if ((mode & MANIP_ROTATE_MASK_ARROW_END) != 0) gl_Position = PVM_arrow_end * vec4(record.xyz, 1.0);
    else gl_Position = PVM * vec4(record.xyz, 1.0);
}
