#version 450 core
// The line force: a box through which the fragment stage shades the inner
// and outer cylinders of influence, the circles at the line's ends, the push
// arrows, the twist arc with its head and the dashed axis line.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PV;
uniform vec2 res;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform mat4 M, M_inner, M_noscale, M_twist;
uniform vec3 light_pos, light_to, light_axis_pos, light_axis_to;
uniform float light_r, light_r2;
uniform float twist;
uniform int infinite;
uniform float manip_scale;
uniform vec3 cam_pos_ortho;

const int MANIP_LINE_FORCE_USE_LINE = 1 << 2;
const int MANIP_LINE_FORCE_SPHERE = 1 << 3;
const int MANIP_LINE_FORCE_CIRCLE_FROM = 1 << 4;
const int MANIP_LINE_FORCE_CIRCLE_TO = 1 << 5;
const int MANIP_LINE_FORCE_PUSH_ARROW = 1 << 6;
const int MANIP_LINE_FORCE_PUSH_ARROW_HEAD = 1 << 7;
const int MANIP_LINE_FORCE_TWIST_ARROW = 1 << 8;
const int MANIP_LINE_FORCE_TWIST_ARROW_HEAD = 1 << 9;
const int MANIP_LINE_FORCE_AXIS = 1 << 10;

#include "shaders/overlay_force_lines.glinc"

// The distance along a ray to the capped cylinder from a to b of radius r,
// or -1 on a miss (a radius of 0 never hits).
float cylinder_hit(vec3 ro, vec3 rd, vec3 a, vec3 b, float r) {
    if (r <= 0.0) return -1.0;
    vec3 ba = b - a, oc = ro - a;
    float baba = dot(ba, ba), bard = dot(ba, rd), baoc = dot(ba, oc);
    float k2 = baba - bard * bard;
    if (baba <= 0.0 || abs(k2) < 1e-12) return -1.0;
    float k1 = baba * dot(oc, rd) - baoc * bard;
    float k0 = baba * dot(oc, oc) - baoc * baoc - r * r * baba;
    float h = k1 * k1 - k2 * k0;
    if (h < 0.0) return -1.0;
    h = sqrt(h);
    float t = (-k1 - h) / k2;
    float y = baoc + t * bard;
    if (y > 0.0 && y < baba) return t >= 0.0 ? t : -1.0;
    if (abs(bard) < 1e-12) return -1.0;
    t = ((y < 0.0 ? 0.0 : baba) - baoc) / bard;
    if (abs(k1 + k2 * t) < h && t >= 0.0) return t;
    return -1.0;
}

// The push arrow's start and direction.
void push_arrow(out vec3 start, out vec3 dir) {
    vec3 mid = 0.5 * (light_pos + light_to);
    vec3 towards = light_to - light_pos;
    towards = dot(towards, towards) > 0.0 ? normalize(towards) : vec3(0.0, 0.0, 1.0);
    if (infinite == 1) {
        start = mid + towards * 1.2 * manip_scale;
        dir = towards;
    } else {
        start = light_pos;
        dir = -towards;
    }
}

void main() {
    vec4 record = vertices[gl_VertexID];
    int mode = floatBitsToInt(record.w);
    v_y = 0.0;
    v_model = vec3(0.0);
    v_dashed = 0;
    v_color = COL_ARROW;
    if ((mode & MANIP_LINE_FORCE_SPHERE) != 0) {
        v_world = (M * vec4(record.xyz, 1.0)).xyz;
        v_kind = 1;
        gl_Position = PV * vec4(v_world, 1.0);
        return;
    }
    if ((mode & (MANIP_LINE_FORCE_PUSH_ARROW_HEAD | MANIP_LINE_FORCE_TWIST_ARROW_HEAD)) != 0) {
        if ((mode & MANIP_LINE_FORCE_TWIST_ARROW_HEAD) != 0) {
            if (twist == 0.0) { hide(); return; }
            v_world = (M_twist * vec4(record.xyz, 1.0)).xyz;
        } else {
            vec3 start, dir;
            push_arrow(start, dir);
            vec3 centre = (M_noscale * vec4(0.0, 0.0, 0.0, 1.0)).xyz;
            v_world = (M_noscale * vec4(record.xyz, 1.0)).xyz - centre + start + dir * 2.0 * manip_scale;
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
    vec3 mid = 0.5 * (light_pos + light_to);
    if ((mode & (MANIP_LINE_FORCE_CIRCLE_FROM | MANIP_LINE_FORCE_CIRCLE_TO)) != 0) {
        if (infinite == 1) { hide(); return; }
        vec3 shift = (mode & MANIP_LINE_FORCE_CIRCLE_FROM) != 0 ? light_pos - mid : mid - light_pos;
        wa = (M_inner * vec4(a.xyz, 1.0)).xyz + shift;
        wb = (M_inner * vec4(b.xyz, 1.0)).xyz + shift;
        // Behind the inner cylinder (seen from the camera): dashed.
        vec3 m = 0.5 * (wa + wb);
        vec3 rd = normalize(m - cam_pos_ortho);
        float t = cylinder_hit(cam_pos_ortho, rd, light_pos, light_to, light_r);
        v_dashed = t >= 0.0 && distance(cam_pos_ortho + rd * t, m) > 1.0 ? 1 : 0;
    } else if ((mode & MANIP_LINE_FORCE_PUSH_ARROW) != 0) {
        vec3 start, dir;
        push_arrow(start, dir);
        wa = start;
        wb = start + dir * 2.0 * manip_scale;
        v_color = COL_ARROW;
    } else if ((mode & MANIP_LINE_FORCE_TWIST_ARROW) != 0) {
        if (twist == 0.0) { hide(); return; }
        wa = (M_noscale * vec4(a.xyz, 1.0)).xyz;
        wb = (M_noscale * vec4(b.xyz, 1.0)).xyz;
    } else if ((mode & MANIP_LINE_FORCE_AXIS) != 0) {
        // Already cut to the part in front of the camera: no clipping.
        vec4 ca = PV * vec4(light_axis_pos, 1.0), cb = PV * vec4(light_axis_to, 1.0);
        if (ca.w <= 0.0 || cb.w <= 0.0) { hide(); return; }
        int corner = gl_VertexID % 6;
        float along = STRIPE_ALONG[corner];
        v_y = STRIPE_ACROSS[corner];
        v_model = mix(a.xyz, b.xyz, along);
        v_kind = 3;
        gl_Position = stripe_at(ca.xyz / ca.w, cb.xyz / cb.w, along, v_y, 2.0 / res.y);
        return;
    } else {
        hide();
        return;
    }
    place_segment(a, b, wa, wb);
}
