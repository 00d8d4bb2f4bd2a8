#version 450 core
// The point light: its bulb circles (dashed beyond the bulb's horizon), the
// outline facing the camera, and the drop line and cross on the ground.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PV;
uniform vec2 res;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform vec3 ground_position;
uniform vec3 light_pos;
uniform float light_r;

const int MANIP_POINT_LIGHT_USE_LINE = 1 << 2;
const int MANIP_POINT_LIGHT_LOOK_AT_CIRCLE = 1 << 3;
const int MANIP_POINT_LIGHT_DOWN_TO_GROUND = 1 << 4;
const int MANIP_POINT_LIGHT_GROUND_CROSS = 1 << 5;

out vec4 v_color;
out float v_y;
out vec3 v_world;
out vec3 v_model;
flat out int v_kind;  // 0 solid, 1 dashed drop line, 2 bulb circle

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
    int index = floatBitsToInt(record.z) & 0xffff;
    vec4 a = line_vertices[index], b = line_vertices[index + 1];
    v_color = unpackUnorm4x8(floatBitsToUint(a.w));
    v_kind = 0;
    vec3 wa, wb;
    vec3 ground = vec3(light_pos.xy, ground_position.z);
    if ((mode & MANIP_POINT_LIGHT_LOOK_AT_CIRCLE) != 0) {
        vec3 to = light_pos - cam_pos;
        float d = max(length(to), 1e-9);
        vec3 u = to / d;
        float s = sqrt(max(d * d - light_r * light_r, 0.0));
        float h = s * light_r / d, z = light_r > 0.0 ? s * h / light_r : 0.0;
        vec3 right = cross(u, vec3(0.0, 0.0, 1.0));
        if (dot(right, right) < 1e-12) right = cross(u, vec3(0.0, 1.0, 0.0));
        right = normalize(right);
        vec3 up = normalize(cross(u, right));
        vec3 centre = cam_pos + z * u;
        wa = centre + h * (a.x * right + a.y * up);
        wb = centre + h * (b.x * right + b.y * up);
    } else if ((mode & MANIP_POINT_LIGHT_DOWN_TO_GROUND) != 0) {
        wa = light_pos;
        wb = ground;
        v_kind = 1;
    } else if ((mode & MANIP_POINT_LIGHT_GROUND_CROSS) != 0) {
        wa = ground + a.xyz;
        wb = ground + b.xyz;
    } else {
        wa = light_pos + a.xyz * light_r;
        wb = light_pos + b.xyz * light_r;
        v_kind = 2;
    }
    vec4 p;
    float along, across, screen_length, at;
    if (!place_stripe(wa, wb, p, along, across, screen_length, at)) { hide(); return; }
    v_y = across;
    v_world = mix(wa, wb, along);
    v_model = mix(a.xyz, b.xyz, at);
    gl_Position = p;
}
