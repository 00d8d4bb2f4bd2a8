#version 450 core
// One shaded solid arrow per grid cell, pointing along the cell's vector and
// sized by its magnitude; vertices come as position and normal pairs.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
uniform mat4 PV;
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
layout (std430, binding = 2) buffer VectorGrid { vec4 vector_grid[]; };
layout (binding = 0) uniform sampler2D distance_texture;
uniform mat4 M;
uniform float voxel_size;
uniform ivec3 grid_size;
uniform float cell_size;
uniform float density;
uniform float max_magnitude;
uniform int max_index;
uniform float arrow_size, arrow_min_size;
uniform int has_distance;

// The magnitude of a cell's vector relative to the grid's largest.
float relative(vec3 v) {
    float top = max_index != -1 ? vector_grid[max_index].x : max_magnitude;
    return top > 0.0 ? length(v) / top : 0.0;
}
vec3 heat(float m) {
    float v = sqrt(m);
    return vec3(sin(v * 1.5707963), sin(v * 3.1415927), cos(v * 1.5707963));
}
uniform mat4 PVM;
uniform vec3 volume_size;
uniform float arrow_shaft_thiccness;
uniform int vertex_offset;
uniform vec3 cam_r, cam_u;
uniform int color_mode;

// The cell of an instance, x slowest.
ivec3 cell_of(int i) { return ivec3(i / (grid_size.y * grid_size.z), (i / grid_size.z) % grid_size.y, i % grid_size.z); }
vec3 cell_centre(ivec3 g) { return (vec3(g + 1) - vec3(grid_size + 1) * 0.5) * cell_size; }
float arrow_scale(float m) {
    return (arrow_min_size + m * (1.0 - arrow_min_size)) * (1.0 + (1.0 - arrow_min_size) * 0.625) * arrow_size;
}
vec3 position_color(ivec3 g) {
    vec3 c = -vec3(g) / vec3(max(grid_size, ivec3(1)));
    float lo = min(c.x, min(c.y, c.z)), hi = max(c.x, max(c.y, c.z));
    return hi != lo ? (c - lo) / (hi - lo) : c;
}
// A frame whose third axis points along v (identity when v is already +z).
mat3 along_frame(vec3 v) {
    float len = length(v);
    if (len <= 0.0) return mat3(1.0);
    vec3 z = v / len;
    if (z.z > 0.99999) return mat3(1.0);
    vec3 x = normalize(abs(z.z) < 0.999 ? cross(vec3(0.0, 0.0, 1.0), z) : cross(vec3(0.0, 1.0, 0.0), z));
    return mat3(x, cross(z, x), z);
}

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
    gl_Position = length(v) > 0.0 ? PV * vec4(world, 1.0) : vec4(2.0, 2.0, 2.0, 1.0);
}
