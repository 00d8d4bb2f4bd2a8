#version 450 core
// The surface pass shades where the view ray, taken into the torus frame,
// meets the inner torus (light blue) or the outer one (dark), with the outer
// outline where the rays through the pixel's corners disagree. Arrow heads
// are solid; lines fade from their centre lines.
in vec4 v_color;
in float v_y;
in vec3 v_world;
in vec3 v_model;
flat in int v_kind;
flat in int v_dashed;
out vec4 out_color;

uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform mat4 torus_M;
uniform float light_r, light_r2, light_r3;

const vec3 COL_ARROW = vec3(115.0, 192.0, 254.0) / 255.0;

// Sphere tracing of the torus of ring radius R and tube radius r in its own
// frame; true on a hit.
bool torus_hit(vec3 ro, vec3 rd, float r) {
    if (r <= 0.0) return false;
    float R = light_r3;
    float reach = R + r + 1.0;
    float b = dot(ro, rd), c = dot(ro, ro) - reach * reach;
    float disc = b * b - c;
    if (disc < 0.0) return false;
    float t = max(-b - sqrt(disc), 0.0), t_end = -b + sqrt(disc);
    for (int i = 0; i < 64 && t < t_end; i++) {
        vec3 p = ro + rd * t;
        float d = length(vec2(length(p.xy) - R, p.z)) - r;
        if (d < 0.004 * max(r, 1e-3)) return true;
        t += d;
    }
    return false;
}

void view_ray(vec3 world, out vec3 ro, out vec3 rd) {
    vec3 dir = use_ortho == 1 ? normalize(cam_f) : normalize(world - cam_pos);
    vec3 origin = use_ortho == 1 ? world - dir * 1e4 : cam_pos;
    ro = (torus_M * vec4(origin, 1.0)).xyz;
    rd = normalize(mat3(torus_M) * dir);
}
bool outer_hit(vec3 world) {
    vec3 ro, rd;
    view_ray(world, ro, rd);
    return torus_hit(ro, rd, light_r2);
}

void main() {
    vec4 color;
    if (v_kind == 1) {
        vec3 ro, rd;
        view_ray(v_world, ro, rd);
        bool outer = outer_hit(v_world);
        if (torus_hit(ro, rd, light_r)) color = vec4(pow(COL_ARROW, vec3(2.2)) * 0.1, 0.1);
        else if (outer) color = vec4(0.0, 0.0, 0.0, 0.4);
        else color = vec4(0.0);
        vec3 dx = 0.5 * dFdx(v_world), dy = 0.5 * dFdy(v_world);
        bool edge = false;
        for (int k = 0; k < 4; k++)
            edge = edge || (outer_hit(v_world + (k % 2 == 0 ? -dx : dx) + (k < 2 ? -dy : dy)) != outer);
        if (edge) color = vec4(pow(COL_ARROW, vec3(2.2)) * 0.2, 0.2);
    } else if (v_kind == 2) {
        color = vec4(pow(v_color.rgb, vec3(2.2)), 1.0) * v_color.a;
    } else {
        float a = v_color.a * (1.0 - abs(v_y));
        color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
    }
    if (color.a <= 0.0) discard;
    out_color = color;
}
