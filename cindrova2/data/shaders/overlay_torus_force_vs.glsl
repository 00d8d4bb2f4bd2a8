#version 450 core
// The toroidal force: a box through which the fragment stage shades the
// inner and outer tori of influence, the torus ring, and the twist, repel
// and push arrows (the force's value handles), bent and sized by their
// strengths, their heads white while hovered.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PV;
uniform vec2 res;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform mat4 M, M_noscale, torus_M, torus_M_ntr, M_twist, M_repel, M_push, M_detransform, M_dedetransform;
uniform vec3 light_pos;
uniform float light_r, light_r2, light_r3;
uniform float twist, repel, push;
uniform int hover_mask;

const int MANIP_TORUS_FORCE_USE_LINE = 1 << 2;
const int MANIP_TORUS_FORCE_SPHERE = 1 << 3;
const int MANIP_TORUS_FORCE_TWIST_ARROW = 1 << 4;
const int MANIP_TORUS_FORCE_TWIST_ARROW_HEAD = 1 << 5;
const int MANIP_TORUS_ARROW_POSITIONS = (1 << 6) | (1 << 7);
const int MANIP_TORUS_FORCE_REPEL_ARROW = 1 << 8;
const int MANIP_TORUS_FORCE_REPEL_ARROW_HEAD = 1 << 9;
const int MANIP_TORUS_FORCE_PUSH_ARROW = 1 << 10;
const int MANIP_TORUS_FORCE_PUSH_ARROW_HEAD = 1 << 11;
const int MANIP_TORUS_ARROW_POSITIONS2 = (1 << 12) | (1 << 13);
const float PI = 3.14159265;

#include "shaders/overlay_force_lines.glinc"

// Turns a world point about the torus axis by a number of quarter turns.
vec3 about_axis(vec3 world, float quarter_turns) {
    float a = quarter_turns * 0.5 * PI;
    vec4 local = M_detransform * vec4(world, 1.0);
    local.xy = vec2(cos(a) * local.x - sin(a) * local.y, sin(a) * local.x + cos(a) * local.y);
    return (M_dedetransform * local).xyz;
}

// Whether an angle lies in the sweep from `from` by `sweep` radians.
bool in_sweep(float angle, float from, float sweep) {
    float t = mod((angle - from) * (sweep < 0.0 ? -1.0 : 1.0), 2.0 * PI);
    return t <= abs(sweep) + 1e-4;
}

vec4 arrow_color(bool hovered) { return hovered ? vec4(1.0) : COL_ARROW; }

void main() {
    vec4 record = vertices[gl_VertexID];
    int mode = floatBitsToInt(record.w);
    int p = (mode & MANIP_TORUS_ARROW_POSITIONS) >> 6;
    bool twist_hovered = (hover_mask & 1) != 0 && ((hover_mask >> 5) & 3) == p;
    bool repel_hovered = (hover_mask & 2) != 0 && ((hover_mask >> 2) & 3) == p;
    bool push_hovered = (hover_mask & 16) != 0;
    v_y = 0.0;
    v_model = vec3(0.0);
    v_dashed = 0;
    v_color = COL_ARROW;
    if ((mode & MANIP_TORUS_FORCE_SPHERE) != 0) {
        v_world = (M * vec4(record.xyz, 1.0)).xyz;
        v_kind = 1;
        gl_Position = PV * vec4(v_world, 1.0);
        return;
    }
    int heads = MANIP_TORUS_FORCE_TWIST_ARROW_HEAD | MANIP_TORUS_FORCE_REPEL_ARROW_HEAD | MANIP_TORUS_FORCE_PUSH_ARROW_HEAD;
    if ((mode & heads) != 0) {
        if ((mode & MANIP_TORUS_FORCE_TWIST_ARROW_HEAD) != 0) {
            if (twist == 0.0) { hide(); return; }
            v_world = about_axis((M_twist * vec4(record.xyz, 1.0)).xyz, float(p));
            v_color = arrow_color(twist_hovered);
        } else if ((mode & MANIP_TORUS_FORCE_REPEL_ARROW_HEAD) != 0) {
            if (repel == 0.0) { hide(); return; }
            // Built along -Y from y = -1; slid in by the strength, mirrored
            // for a negative one, then laid onto its arm of the cross.
            vec3 h = record.xyz;
            if (repel > 0.0) h.y += 1.0 - 0.5 * repel;
            else h.y = -2.0 - h.y + 0.5 * abs(repel);
            int q = (mode & MANIP_TORUS_ARROW_POSITIONS2) >> 12;
            if (q == 1) h.xy = vec2(h.y, -h.x);
            else if (q == 2) h.xy = -h.xy;
            else if (q == 3) h.xy = vec2(-h.y, h.x);
            v_world = about_axis((M_repel * vec4(h, 1.0)).xyz, float(p));
            v_color = arrow_color(repel_hovered);
        } else {
            if (push == 0.0) { hide(); return; }
            v_world = about_axis((M_push * vec4(record.xyz, 1.0)).xyz, float(2 * p));
            v_color = arrow_color(push_hovered);
        }
        v_kind = 2;
        gl_Position = PV * vec4(v_world, 1.0);
        return;
    }
    int index = floatBitsToInt(record.z) & 0xffff;
    vec4 a = line_vertices[index], b = line_vertices[index + 1];
    v_color = unpackUnorm4x8(floatBitsToUint(a.w));
    v_kind = 0;
    vec3 wa, wb;
    if ((mode & MANIP_TORUS_FORCE_TWIST_ARROW) != 0) {
        // The arc from the top of the cross-section to the head.
        float theta = 0.5 * PI * (1.0 - twist);
        if (twist == 0.0 || !in_sweep(atan(a.y, a.x), 0.5 * PI, theta - 0.5 * PI) ||
            !in_sweep(atan(b.y, b.x), 0.5 * PI, theta - 0.5 * PI)) { hide(); return; }
        wa = about_axis((M_noscale * vec4(a.xyz, 1.0)).xyz, float(p));
        wb = about_axis((M_noscale * vec4(b.xyz, 1.0)).xyz, float(p));
    } else if ((mode & MANIP_TORUS_FORCE_REPEL_ARROW) != 0) {
        if (repel == 0.0) { hide(); return; }
        // Cut to |repel| / 2 of its length, at the centre for a positive
        // strength and at the outer end for a negative one.
        float keep = 0.5 * abs(repel);
        vec3 outer = a.xyz, centre = b.xyz;
        vec3 from = repel > 0.0 ? mix(centre, outer, keep) : outer;
        vec3 to = repel > 0.0 ? centre : mix(outer, centre, keep);
        wa = about_axis((M_noscale * vec4(from, 1.0)).xyz, float(p));
        wb = about_axis((M_noscale * vec4(to, 1.0)).xyz, float(p));
    } else if ((mode & MANIP_TORUS_FORCE_PUSH_ARROW) != 0) {
        float phi = -push * 0.5 * PI;
        if (push == 0.0 || !in_sweep(atan(a.y, a.x), 0.0, phi) || !in_sweep(atan(b.y, b.x), 0.0, phi)) { hide(); return; }
        wa = (torus_M_ntr * vec4(a.xyz * light_r3, 1.0)).xyz;
        wb = (torus_M_ntr * vec4(b.xyz * light_r3, 1.0)).xyz;
    } else {
        wa = (torus_M_ntr * vec4(a.xyz * light_r3, 1.0)).xyz;
        wb = (torus_M_ntr * vec4(b.xyz * light_r3, 1.0)).xyz;
    }
    place_segment(a, b, wa, wb);
}
