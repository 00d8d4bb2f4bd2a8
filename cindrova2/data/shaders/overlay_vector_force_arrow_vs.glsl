#version 450 core
// One shaded solid arrow per grid cell, pointing along the cell's vector and
// sized by its magnitude; vertices come as position and normal pairs.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
uniform mat4 PV;
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
#include "shaders/overlay_vector_arrows.glinc"

const int MANIP_ARROW_HEAD = 1 << 1;
const int MANIP_ARROW_SHAFT = 1 << 2;
const vec3 COL_ARROW = vec3(115.0, 192.0, 254.0) / 255.0;

out vec4 v_color;
out vec3 v_normal;
out float v_distance;

void main() {
    int k = (gl_VertexID - vertex_offset) * 2 + vertex_offset;
    vec4 record = vertices[k];
    vec3 normal = vertices[k + 1].xyz;
    int mode = floatBitsToInt(record.w);
    ivec3 g = cell_of(gl_InstanceID);
    vec3 v = vector_grid[gl_InstanceID].xyz;
    float m = relative(v);
    vec3 p = record.xyz;
    if ((mode & MANIP_ARROW_SHAFT) != 0) p.xy *= arrow_shaft_thiccness;
    if ((mode & MANIP_ARROW_HEAD) != 0) p = (p - vec3(0.0, 0.0, 0.105)) * arrow_shaft_thiccness + vec3(0.0, 0.0, 0.105);
    mat3 frame = along_frame(v);
    vec3 world = (M * vec4(frame * p * arrow_scale(m) + cell_centre(g), 1.0)).xyz;
    v_normal = normalize(mat3(M) * (frame * normal) + vec3(1e-9));
    v_color = vec4(color_mode == 1 ? position_color(g) : color_mode == 2 ? heat(m) : COL_ARROW, 1.0);
    v_distance = length(world - cam_pos) / voxel_size;
    gl_Position = PV * vec4(world, 1.0);
}
