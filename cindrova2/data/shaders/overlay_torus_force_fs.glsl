#version 450 core
// The surface pass shades where the view ray, taken into the torus frame,
// meets the inner torus (light blue) or the outer one (dark), with the outer
// outline where the rays through the pixel's corners disagree. Arrow heads
// are solid; lines fade from their centre lines.
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform mat4 torus_M;
uniform float light_r, light_r2, light_r3;

#include "shaders/overlay_force_surface.glinc"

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
    // Orthographic: from the pixel's point on the camera plane.
    vec3 origin = use_ortho == 1 ? world - dir * dot(world - cam_pos, dir) : cam_pos;
    ro = (torus_M * vec4(origin, 1.0)).xyz;
    rd = normalize(mat3(torus_M) * dir);
}
bool outer_hit(vec3 world) {
    vec3 ro, rd;
    view_ray(world, ro, rd);
    return torus_hit(ro, rd, light_r2);
}
bool inner_hit(vec3 world) {
    vec3 ro, rd;
    view_ray(world, ro, rd);
    return torus_hit(ro, rd, light_r);
}

void main() {
    vec4 color;
    if (v_kind == 1) {
        color = surface_color();
    } else if (v_kind == 2) {
        color = vec4(pow(v_color.rgb, vec3(2.2)), 1.0) * v_color.a;
    } else {
        float a = v_color.a * (1.0 - abs(v_y));
        color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
    }
    if (color.a <= 0.0) discard;
    out_color = color;
}
