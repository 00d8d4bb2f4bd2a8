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

const float STRIPE_ALONG[6] = float[](0.0, 1.0, 0.0, 1.0, 1.0, 0.0);
const float STRIPE_ACROSS[6] = float[](-1.0, -1.0, 1.0, -1.0, 1.0, 1.0);

out vec4 v_color;
out float v_y;
out float v_distance;
flat out int v_kind;

// Clips a world segment to the view's side planes and to the camera plane.
bool get_clipped_line(inout vec3 a, inout vec3 b) {
    for (int i = 0; i < 5; i++) {
        vec3 n;
        float offset = 0.0;
        if (i < 4) {
            if (normals[i].w == 0.0 || use_ortho == 1) continue;
            n = -normals[i].xyz;
        } else {
            if (use_ortho == 1) continue;
            n = cam_f;
            offset = 1e-4;
        }
        float da = dot(n, a - cam_pos) - offset, db = dot(n, b - cam_pos) - offset;
        if (da < 0.0 && db < 0.0) return false;
        if (da < 0.0) a = mix(a, b, da / (da - db));
        else if (db < 0.0) b = mix(a, b, da / (da - db));
    }
    return true;
}

// A corner of the stripe from na to nb (normalised device coordinates),
// offset across by width along the screen normal.
vec4 stripe_at(vec3 na, vec3 nb, float along, float across, float width) {
    vec2 d = (nb.xy - na.xy) * vec2(res.x / res.y, 1.0);
    if (dot(d, d) < 1e-14) d = vec2(1.0, 0.0);
    vec2 n = normalize(vec2(-d.y, d.x)) * across * width;
    n.x *= res.y / res.x;
    vec3 p = mix(na, nb, along);
    return vec4(p.xy + n, p.z, 1.0);
}

void hide() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_color = vec4(0.0);
    v_y = 0.0;
    v_kind = 0;
}


// The stripe corner of this vertex for the world segment wa-wb, 2 pixels
// wide at the interpolated depth; false when the segment is out of view.
bool place_stripe(vec3 wa, vec3 wb, out vec4 position, out float along, out float across, out float screen_length) {
    if (!get_clipped_line(wa, wb)) return false;
    vec4 ca = PV * vec4(wa, 1.0), cb = PV * vec4(wb, 1.0);
    int corner = gl_VertexID % 6;
    along = STRIPE_ALONG[corner];
    across = STRIPE_ACROSS[corner];
    vec3 na = ca.xyz / ca.w, nb = cb.xyz / cb.w;
    screen_length = length(nb.xy - na.xy);
    position = stripe_at(na, nb, along, across, 2.0 / res.y);
    return true;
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
    if (length(v) <= 0.0 || !place_stripe(wa, wb, p, along, across, screen_length)) { hide(); return; }
    v_y = across;
    v_distance = length(mix(wa, wb, along) - cam_pos) / voxel_size;
    gl_Position = p;
}
