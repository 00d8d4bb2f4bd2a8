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
uniform float offset;
uniform int heatmap;
uniform int axis;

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
    float a = atan(plane.x, plane.y);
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
