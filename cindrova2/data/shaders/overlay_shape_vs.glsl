#version 450 core
// The outline of a primitive shape: the outlines of its kind as screen-space
// stripes, reshaped for the derived kinds, and a box around the shape on
// which the fragment stage draws the shape's exact silhouette.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PV, M, M_inv, M_overprovision, M_no_z_scale;
uniform vec2 res;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform vec3 scale;
uniform float box_bevel;
uniform vec2 torus_radius;
uniform vec3 spiral_vals;
uniform int shape_mode;

const int MANIP_SHAPE_SPHERE = 0x2;
const int MANIP_SHAPE_BOX = 0x4;
const int MANIP_SHAPE_TRIANGLE_CUBE = 0x20;
const int MANIP_SHAPE_CYLINDER = 0x40;
const int MANIP_SHAPE_TORUS = 0x80;
const int MANIP_SHAPE_MINICIRCLE = 0x700;
const int MANIP_SHAPE_TUBE = 0x800;
const int MANIP_SHAPE_TRIANGLE_CUBE2 = 0x1000;
const int MANIP_SHAPE_SPIRAL = 0x2000;
const vec4 COL_VERTEX_CUBE = vec4(0.0, 0.0, 0.0, 0.7);
const vec4 COL_VERTEX_CUBE2 = vec4(0.0, 0.0, 0.0, 0.8);
const float PI = 3.14159265;

out vec4 v_color;
out float v_y;
out vec3 v_world;
out vec3 v_model;
flat out int v_kind;  // 0 line, 1 silhouette box

#include "shaders/overlay_clip.glinc"
#include "shaders/overlay_stripe.glinc"

void hide() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_color = vec4(0.0);
    v_y = 0.0;
    v_kind = 0;
    v_world = vec3(0.0);
    v_model = vec3(0.0);
}

bool kept(int mode) {
    int m = shape_mode;
    if ((mode & MANIP_SHAPE_SPHERE) != 0) return m == 0 || m == 3 || m == 10 || m == 11;
    if ((mode & MANIP_SHAPE_BOX) != 0) return m == 1;
    if ((mode & MANIP_SHAPE_CYLINDER) != 0) return m == 3 || m == 5 || m == 6 || m == 7 || m == 8;
    if ((mode & MANIP_SHAPE_TORUS) != 0) return m == 4;
    if ((mode & MANIP_SHAPE_TUBE) != 0) return m == 7;
    if ((mode & MANIP_SHAPE_SPIRAL) != 0) return m == 12;
    return false;
}

// Reshapes one end point of a kept outline for the drawn kind; false drops
// the segment.
vec3 reshape(vec3 p, int mode) {
    if ((mode & MANIP_SHAPE_TORUS) != 0) {
        float sum = max(torus_radius.x + torus_radius.y, 1e-6);
        float big = torus_radius.x / sum, small = torus_radius.y / sum;
        int k = (mode & MANIP_SHAPE_MINICIRCLE) >> 8;
        if (k == 0) return p * big;
        p = p * small;
        p.x += big;
        float turn = float(k - 1) * 0.5 * PI;
        return vec3(cos(turn) * p.x - sin(turn) * p.y, sin(turn) * p.x + cos(turn) * p.y, p.z);
    }
    if ((mode & MANIP_SHAPE_CYLINDER) != 0) {
        if (shape_mode == 6) p.z *= 1.0 - box_bevel / scale.z;
        if (shape_mode == 8 && p.z < 0.0) p.xy *= box_bevel / scale.x;
    }
    if ((mode & MANIP_SHAPE_TUBE) != 0) p.xy *= 1.0 - box_bevel / scale.x;
    if ((mode & MANIP_SHAPE_SPIRAL) != 0) {
        float s = p.x;
        float phi = -s * 2.0 * PI * spiral_vals.y - 0.5 * PI;
        float r = spiral_vals.x * (1.0 - 0.01 * box_bevel * s);
        return vec3(cos(phi) * r, sin(phi) * r, -s * spiral_vals.z);
    }
    return p;
}

void main() {
    vec4 record = vertices[gl_VertexID];
    int mode = floatBitsToInt(record.w);
    v_y = 0.0;
    v_world = vec3(0.0);
    v_model = vec3(0.0);
    v_kind = 0;
    if ((mode & (MANIP_SHAPE_TRIANGLE_CUBE | MANIP_SHAPE_TRIANGLE_CUBE2)) != 0) {
        bool first = (mode & MANIP_SHAPE_TRIANGLE_CUBE) != 0;
        if (first ? shape_mode == 12 : shape_mode != 7) { hide(); return; }
        v_world = (M_overprovision * vec4(record.xyz, 1.0)).xyz;
        v_color = first ? COL_VERTEX_CUBE : COL_VERTEX_CUBE2;
        v_kind = 1;
        gl_Position = PV * vec4(v_world, 1.0);
        return;
    }
    if (!kept(mode)) { hide(); return; }
    int index = floatBitsToInt(record.z) & 0xffff;
    vec3 a = line_vertices[index].xyz, b = line_vertices[index + 1].xyz;
    mat4 m = M;
    if (shape_mode == 3 && (mode & MANIP_SHAPE_SPHERE) != 0) {
        // Capsule caps: each half of a circle moves to its own end.
        float mid = 0.5 * (a.z + b.z);
        if (mid == 0.0) { hide(); return; }
        float shift = sign(mid) * scale.z / scale.x;
        a.z += shift;
        b.z += shift;
        m = M_no_z_scale;
    }
    if (shape_mode == 11 && (mode & MANIP_SHAPE_SPHERE) != 0 && a.z != b.z && a.z > 0.0) { hide(); return; }
    if (shape_mode == 6 && (mode & MANIP_SHAPE_CYLINDER) != 0 && 1.0 - box_bevel / scale.z < 0.0) { hide(); return; }
    a = reshape(a, mode);
    b = reshape(b, mode);
    vec3 wa = (m * vec4(a, 1.0)).xyz, wb = (m * vec4(b, 1.0)).xyz;
    vec2 range;
    if (!get_clipped_line(wa, wb, range)) { hide(); return; }
    vec4 ca = PV * vec4(wa, 1.0), cb = PV * vec4(wb, 1.0);
    int corner = gl_VertexID % 6;
    float along = STRIPE_ALONG[corner];
    v_y = STRIPE_ACROSS[corner];
    v_world = mix(wa, wb, along);
    v_model = mix(a, b, mix(range.x, range.y, along));
    v_color = vec4(89.0, 255.0, 200.0, 255.0) / 255.0;
    gl_Position = stripe_at(vec3(ca.xy / ca.w, 0.5), vec3(cb.xy / cb.w, 0.5), along, v_y, 2.0 / res.y);
}
