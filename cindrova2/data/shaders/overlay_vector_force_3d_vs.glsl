#version 450 core
// One line arrow per grid cell, pointing along the cell's vector and sized
// by its magnitude.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PV;
uniform vec2 res;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
#include "shaders/overlay_vector_arrows.glinc"

out vec4 v_color;
out float v_y;
out float v_distance;
flat out int v_kind;

#include "shaders/overlay_place_stripe.glinc"

void hide() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_color = vec4(0.0);
    v_y = 0.0;
    v_kind = 0;
}

void main() {
    ivec3 g = cell_of(gl_InstanceID);
    vec3 v = vector_grid[gl_InstanceID].xyz;
    float m = relative(v);
    float s = arrow_scale(m);
    // The line set points along -x: its +x axis is turned onto -v.
    mat3 frame = along_frame(-v);
    mat3 x_to_z = mat3(vec3(0.0, 0.0, 1.0), vec3(0.0, 1.0, 0.0), vec3(-1.0, 0.0, 0.0));
    vec4 record = vertices[gl_VertexID];
    int index = floatBitsToInt(record.z) & 0xffff;
    vec4 la = line_vertices[index], lb = line_vertices[index + 1];
    vec3 wa = (M * vec4(frame * (x_to_z * la.xyz) * s + cell_centre(g), 1.0)).xyz;
    vec3 wb = (M * vec4(frame * (x_to_z * lb.xyz) * s + cell_centre(g), 1.0)).xyz;
    v_color = color_mode == 1 ? vec4(position_color(g), 1.0) : color_mode == 2 ? vec4(heat(m), 1.0)
                                                              : unpackUnorm4x8(floatBitsToUint(la.w));
    v_kind = 0;
    vec4 p;
    float along, across, screen_length;
    if (!place_stripe(wa, wb, p, along, across, screen_length)) { hide(); return; }
    v_y = across;
    v_distance = length(mix(wa, wb, along) - cam_pos) / voxel_size;
    gl_Position = p;
}
