#version 450 core
// Shape outlines: lines behind the shape are dashed; on the box around the
// shape, pixels where the view rays through the pixel's corners disagree on
// hitting the shape are its silhouette. The shape is found by sphere tracing
// its distance function in the shape's own (unscaled) frame.
in vec4 v_color;
in float v_y;
in vec3 v_world;
in vec3 v_model;
flat in int v_kind;
out vec4 out_color;

uniform mat4 M_inv;
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform vec3 scale;
uniform vec3 manip_pos;
uniform float box_bevel;
uniform vec2 torus_radius;
uniform int shape_mode;

const vec4 LINE_COLOR = vec4(89.0, 255.0, 200.0, 255.0) / 255.0;

float sd_box(vec3 q, vec3 b) {
    vec3 d = abs(q) - b;
    return length(max(d, 0.0)) + min(max(d.x, max(d.y, d.z)), 0.0);
}
float sd_cylinder(vec3 q, float r, float h) {
    vec2 d = abs(vec2(length(q.xy), q.z)) - vec2(r, h);
    return min(max(d.x, d.y), 0.0) + length(max(d, 0.0));
}
float sd_capsule(vec3 q, float r, float h) {
    q.z -= clamp(q.z, -h, h);
    return length(q) - r;
}
// A capped cone from radius r1 at z = -h to r2 at z = +h.
float sd_cone(vec3 q, float h, float r1, float r2) {
    vec2 p = vec2(length(q.xy), q.z);
    vec2 k1 = vec2(r2, h), k2 = vec2(r2 - r1, 2.0 * h);
    vec2 ca = vec2(p.x - min(p.x, p.y < 0.0 ? r1 : r2), abs(p.y) - h);
    vec2 cb = p - k1 + k2 * clamp(dot(k1 - p, k2) / dot(k2, k2), 0.0, 1.0);
    float s = (cb.x < 0.0 && ca.y < 0.0) ? -1.0 : 1.0;
    return s * sqrt(min(dot(ca, ca), dot(cb, cb)));
}
float sd_ellipsoid(vec3 q, vec3 r) {
    float k0 = length(q / r), k1 = length(q / (r * r));
    return k1 > 0.0 ? k0 * (k0 - 1.0) / k1 : -min(r.x, min(r.y, r.z));
}

float shape_distance(vec3 q) {
    float bevel = max(box_bevel, 0.0);
    switch (shape_mode) {
        case 0: return length(q) - scale.x;
        case 1: return sd_box(q, scale);
        case 2: return sd_box(q, max(scale - bevel, 0.0)) - bevel;
        case 3: return sd_capsule(q, scale.x, scale.z);
        case 4: {
            float sum = max(torus_radius.x + torus_radius.y, 1e-6);
            vec2 t = vec2(length(q.xy) - scale.x * torus_radius.x / sum, q.z);
            return length(t) - scale.x * torus_radius.y / sum;
        }
        case 5: return sd_cylinder(q, scale.x, scale.z);
        case 6: return sd_cylinder(q, max(scale.x - bevel, 0.0), max(scale.z - bevel, 0.0)) - bevel;
        case 7: return max(sd_cylinder(q, scale.x, scale.z), -sd_cylinder(q, max(scale.x - bevel, 0.0), scale.z + 1.0));
        case 8: return sd_cone(q, scale.z, scale.x, bevel);
        case 9: return sd_cone(q, scale.z, scale.x, bevel) - 0.02 * scale.x;
        case 10: return sd_ellipsoid(q, scale);
        case 11: return max(length(q) - scale.x, -q.z);
    }
    return 1e9;
}

// The distance along the ray to the shape's surface, or -1 on a miss.
float trace(vec3 ro, vec3 rd) {
    float reach = 2.0 * max(scale.x, max(scale.y, scale.z)) + 2.0;
    float b = dot(ro, rd), c = dot(ro, ro) - reach * reach;
    float disc = b * b - c;
    if (disc < 0.0) return -1.0;
    float t = max(-b - sqrt(disc), 0.0), t_end = -b + sqrt(disc);
    for (int i = 0; i < 64 && t < t_end; i++) {
        float d = shape_distance(ro + rd * t);
        if (abs(d) < 0.004) return t;
        t += abs(d);
    }
    return -1.0;
}

// The view ray through a world point, in the shape's frame.
void view_ray(vec3 world, out vec3 ro, out vec3 rd, out float along) {
    vec3 p = (M_inv * vec4(world, 1.0)).xyz;
    if (use_ortho == 1) {
        rd = normalize(mat3(M_inv) * cam_f);
        along = dot(world - cam_pos, cam_f);
        ro = p - rd * along;
    } else {
        ro = (M_inv * vec4(cam_pos, 1.0)).xyz;
        along = length(p - ro);
        rd = (p - ro) / max(along, 1e-9);
    }
}

void main() {
    vec3 ro, rd;
    float along;
    if (v_kind == 1) {
        if (shape_mode == 1 || shape_mode == 12) discard;
        view_ray(v_world, ro, rd, along);
        bool centre = trace(ro, rd) >= 0.0;
        vec3 dx = 0.5 * dFdx(v_world), dy = 0.5 * dFdy(v_world);
        bool edge = false;
        for (int k = 0; k < 4; k++) {
            vec3 w = v_world + (k % 2 == 0 ? -dx : dx) + (k < 2 ? -dy : dy);
            view_ray(w, ro, rd, along);
            edge = edge || ((trace(ro, rd) >= 0.0) != centre);
        }
        if (!edge) discard;
        out_color = vec4(pow(LINE_COLOR.rgb, vec3(2.2)), 1.0);
        return;
    }
    float a = 1.0 - abs(v_y);
    if (shape_mode != 12) {
        view_ray(v_world, ro, rd, along);
        float hit = trace(ro, rd);
        if (hit >= 0.0 && along > hit + 0.5) {
            // Behind the shape: dashed.
            bool on;
            if (shape_mode == 1) {
                vec3 q = (1.0 + v_model) * scale;
                on = (int(4.0 * (q.x + q.y + q.z)) % 2) == 0;
            } else {
                vec3 p = v_model;
                float size = shape_mode == 0 ? scale.x : (scale.x + scale.y + scale.z) * 0.33333;
                float s = sqrt(distance(manip_pos, cam_pos) / max(size, 1e-6));
                float angle = (atan(p.y, p.x) + atan(p.z, p.x) + atan(p.z, p.y)) * 180.0 / 3.14159;
                on = (abs(int(angle / s)) % 2) == 1;
            }
            a *= on ? 0.5 : 0.0;
        }
    }
    if (a <= 0.0) discard;
    out_color = vec4(pow(LINE_COLOR.rgb, vec3(2.2)) * a, a);
}
