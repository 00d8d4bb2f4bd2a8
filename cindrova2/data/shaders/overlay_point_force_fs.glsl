#version 450 core
// The sphere pass shades where the view ray passes within the inner radius
// (light blue) or the outer one (dark), with the outer sphere's outline
// where the rays through the pixel's corners disagree. Circles fade from
// their centre lines and are dashed beyond the horizon.
in vec4 v_color;
in float v_y;
in vec3 v_world;
in vec3 v_model;
flat in int v_kind;
out vec4 out_color;

uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform vec3 light_pos;
uniform float light_r, light_r2;

const vec3 COL_ARROW = vec3(115.0, 192.0, 254.0) / 255.0;

// How far the view ray through a world point passes from the centre.
float miss_distance(vec3 world) {
    vec3 rd = use_ortho == 1 ? normalize(cam_f) : normalize(world - cam_pos);
    vec3 ro = use_ortho == 1 ? world : cam_pos;
    return length(cross(light_pos - ro, rd));
}
float inside(float c, float r) { return r > 0.0 ? 1.0 - clamp(100.0 * (c - r) / r, 0.0, 1.0) : 0.0; }

void main() {
    if (v_kind == 1) {
        float c = miss_distance(v_world);
        float e_i = inside(c, light_r), e_o = inside(c, light_r2);
        vec4 color = vec4(pow(COL_ARROW, vec3(2.2)) * 0.1, 0.1) * e_i + vec4(0.0, 0.0, 0.0, 0.4) * (1.0 - e_i) * e_o;
        vec3 dx = 0.5 * dFdx(v_world), dy = 0.5 * dFdy(v_world);
        bool centre = e_o != 0.0, edge = false;
        for (int k = 0; k < 4; k++) {
            vec3 w = v_world + (k % 2 == 0 ? -dx : dx) + (k < 2 ? -dy : dy);
            edge = edge || ((inside(miss_distance(w), light_r2) != 0.0) != centre);
        }
        if (edge) color = vec4(pow(COL_ARROW, vec3(2.2)) * 0.2, 0.2);
        if (color.a <= 0.0) discard;
        out_color = color;
        return;
    }
    float a = v_color.a * (1.0 - abs(v_y));
    vec3 to = light_pos - cam_pos;
    float d = max(length(to), 1e-9);
    vec3 u = to / d;
    float z = (d * d - light_r * light_r) / d;
    float beyond = dot(v_world - cam_pos, z * u) - z * z;
    if (dot(u, cam_f) < 0.0) beyond = -beyond;
    if (beyond > 0.0) {
        vec3 p = v_model;
        float step_size = sqrt(d / max(light_r, 1e-9));
        float angle = (atan(p.y, p.x) + atan(p.z, p.x) + atan(p.z, p.y)) * 180.0 / 3.14159;
        a *= (abs(int(angle / step_size)) % 2) == 1 ? 0.5 : 0.0;
    }
    if (a <= 0.0) discard;
    out_color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
}
