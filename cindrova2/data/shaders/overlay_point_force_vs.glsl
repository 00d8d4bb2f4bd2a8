#version 450 core
// The point force: a box through which the fragment stage shades the inner
// and outer spheres of influence, and three circles of the inner radius,
// dashed beyond the sphere's horizon.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PV;
uniform vec2 res;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform mat4 M;
uniform vec3 light_pos;
uniform float light_r, light_r2;

const int MANIP_POINT_FORCE_USE_LINE = 1 << 2;
const int MANIP_POINT_FORCE_SPHERE = 1 << 3;

out vec4 v_color;
out float v_y;
out vec3 v_world;
out vec3 v_model;
flat out int v_kind;  // 1 sphere pass, 2 circle

#include "shaders/overlay_place_stripe.glinc"

void hide() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_color = vec4(0.0);
    v_y = 0.0;
    v_kind = 0;
    v_world = vec3(0.0);
    v_model = vec3(0.0);
}

void main() {
    vec4 record = vertices[gl_VertexID];
    int mode = floatBitsToInt(record.w);
    v_y = 0.0;
    v_model = vec3(0.0);
    if ((mode & MANIP_POINT_FORCE_SPHERE) != 0) {
        v_world = (M * vec4(record.xyz, 1.0)).xyz;
        v_color = vec4(0.0);
        v_kind = 1;
        gl_Position = PV * vec4(v_world, 1.0);
        return;
    }
    int index = floatBitsToInt(record.z) & 0xffff;
    vec4 a = line_vertices[index], b = line_vertices[index + 1];
    v_color = unpackUnorm4x8(floatBitsToUint(a.w));
    v_kind = 2;
    vec3 wa = light_pos + a.xyz * light_r, wb = light_pos + b.xyz * light_r;
    vec4 p;
    float along, across, screen_length, at;
    if (!place_stripe(wa, wb, p, along, across, screen_length, at)) { hide(); return; }
    v_y = across;
    v_world = mix(wa, wb, along);
    v_model = mix(a.xyz, b.xyz, at);
    gl_Position = p;
}
