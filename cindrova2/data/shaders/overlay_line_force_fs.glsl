#version 450 core
// The surface pass shades where the view ray meets the inner cylinder (light
// blue) or the outer one (dark), with the outer outline where the rays
// through the pixel's corners disagree. End circles behind the cylinder and
// the axis line are dashed; arrow heads are solid.
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform vec3 light_pos, light_to, light_pos_outer, light_to_outer;
uniform float light_r, light_r2;

#include "shaders/overlay_force_surface.glinc"

// The distance along a ray to the capped cylinder from a to b of radius r,
// or -1 on a miss (a radius of 0 never hits).
float cylinder_hit(vec3 ro, vec3 rd, vec3 a, vec3 b, float r) {
    if (r <= 0.0) return -1.0;
    vec3 ba = b - a, oc = ro - a;
    float baba = dot(ba, ba), bard = dot(ba, rd), baoc = dot(ba, oc);
    float k2 = baba - bard * bard;
    if (baba <= 0.0 || abs(k2) < 1e-12) return -1.0;
    float k1 = baba * dot(oc, rd) - baoc * bard;
    float k0 = baba * dot(oc, oc) - baoc * baoc - r * r * baba;
    float h = k1 * k1 - k2 * k0;
    if (h < 0.0) return -1.0;
    h = sqrt(h);
    float t = (-k1 - h) / k2;
    float y = baoc + t * bard;
    if (y > 0.0 && y < baba) return t >= 0.0 ? t : -1.0;
    if (abs(bard) < 1e-12) return -1.0;
    t = ((y < 0.0 ? 0.0 : baba) - baoc) / bard;
    if (abs(k1 + k2 * t) < h && t >= 0.0) return t;
    return -1.0;
}

void view_ray(vec3 world, out vec3 ro, out vec3 rd) {
    // Orthographic: from the pixel's point on the camera plane.
    rd = use_ortho == 1 ? normalize(cam_f) : normalize(world - cam_pos);
    ro = use_ortho == 1 ? world - rd * dot(world - cam_pos, rd) : cam_pos;
}
bool outer_hit(vec3 world) {
    vec3 ro, rd;
    view_ray(world, ro, rd);
    return cylinder_hit(ro, rd, light_pos_outer, light_to_outer, light_r2) >= 0.0;
}
bool inner_hit(vec3 world) {
    vec3 ro, rd;
    view_ray(world, ro, rd);
    return cylinder_hit(ro, rd, light_pos, light_to, light_r) >= 0.0;
}

void main() {
    vec4 color;
    if (v_kind == 1) {
        color = surface_color();
    } else if (v_kind == 2) {
        color = vec4(pow(v_color.rgb, vec3(2.2)), 1.0) * v_color.a;
    } else {
        float a = v_color.a * (1.0 - abs(v_y));
        if (v_kind == 3 && (int(floor(40.0 * (length(v_model) + 1000.0))) & 1) != 0) a = 0.0;
        if (v_dashed == 1) {
            vec3 p = v_model;
            float step_size = sqrt(distance(light_pos, cam_pos) / max(light_r, 1e-9));
            float angle = (atan(p.y, p.x) + atan(p.z, p.x) + atan(p.z, p.y)) * 180.0 / 3.14159;
            a *= (abs(int(angle / step_size)) % 2) == 1 ? 0.5 : 0.0;
        }
        color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
    }
    if (color.a <= 0.0) discard;
    out_color = color;
}
