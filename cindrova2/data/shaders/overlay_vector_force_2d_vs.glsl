#version 450 core
// One flat arrow per cell of a slice through the vector field, turned to the
// field's direction in the slice plane and sized by its magnitude.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PV;
uniform vec2 res;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
#include "shaders/overlay_vector_grid.glinc"
uniform float offset;
uniform int heatmap;
uniform int axis;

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
    int i = gl_InstanceID;
    ivec2 n, g;
    vec2 plane;
    vec3 v;
    if (axis == 2) { n = grid_size.xy; g = ivec2(i / n.y, i % n.y); }
    else if (axis == 1) { n = grid_size.xz; g = ivec2(i / n.y, i % n.y); }
    else { n = grid_size.yz; g = ivec2(i / n.y, i % n.y); }
    v = vector_grid[i].xyz;
    v[axis] = 0.0;
    plane = axis == 2 ? v.xy : axis == 1 ? v.xz : v.yz;
    // A vector with nothing in the plane has no angle there: its arrow keeps
    // the angle 0 (atan has no value at the origin).
    float a = plane == vec2(0.0) ? 0.0 : atan(plane.x, plane.y);
    float m = relative(v);
    float s = 2.2 * arrow_size * (m * (1.0 - arrow_min_size) + arrow_min_size);
    float turn = a + 1.5707963;
    mat2 rot = mat2(cos(turn), sin(turn), -sin(turn), cos(turn));
    float thickness = float(grid_size[axis]) / max(density, 1e-9);
    vec2 cell = vec2(g + 1) - vec2(n + 1) * 0.5;

    vec4 record = vertices[gl_VertexID];
    int index = floatBitsToInt(record.z) & 0xffff;
    vec4 la = line_vertices[index], lb = line_vertices[index + 1];
    vec3 pa = vec3((rot * la.xy * 0.2 * s + cell) * cell_size, thickness * offset - thickness * 0.5);
    vec3 pb = vec3((rot * lb.xy * 0.2 * s + cell) * cell_size, thickness * offset - thickness * 0.5);
    pa = axis == 0 ? pa.zxy : axis == 1 ? pa.xzy : pa;
    pb = axis == 0 ? pb.zxy : axis == 1 ? pb.xzy : pb;
    vec3 wa = (M * vec4(pa, 1.0)).xyz, wb = (M * vec4(pb, 1.0)).xyz;
    v_color = heatmap != 0 ? vec4(heat(m), 1.0) : unpackUnorm4x8(floatBitsToUint(la.w));
    v_kind = 0;
    vec4 p;
    float along, across, screen_length;
    if (!place_stripe(wa, wb, p, along, across, screen_length)) { hide(); return; }
    v_y = across;
    v_distance = length(mix(wa, wb, along) - cam_pos) / voxel_size;
    gl_Position = vec4(p.xy, 0.5, 1.0);
}
