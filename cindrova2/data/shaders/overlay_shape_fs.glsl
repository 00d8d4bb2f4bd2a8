#version 450 core
// Shape outlines: lines behind the shape are dashed; on the box around the
// shape, pixels where the view rays through the pixel's corners disagree on
// hitting the shape are its silhouette. The view ray meets the shape in the
// shape's own (unscaled) frame: exactly for the quadric shapes, by sphere
// tracing its distance function for the rounded ones and the torus.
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

// Distance functions of the shapes that are found by sphere tracing.
float sd_box(vec3 q, vec3 b) {
    vec3 d = abs(q) - b;
    return length(max(d, 0.0)) + min(max(d.x, max(d.y, d.z)), 0.0);
}
float sd_cylinder(vec3 q, float r, float h) {
    vec2 d = abs(vec2(length(q.xy), q.z)) - vec2(r, h);
    return min(max(d.x, d.y), 0.0) + length(max(d, 0.0));
}
// Two spheres, of radius r1 at z = -h and r2 at z = +h, and the cone
// tangent to both.
float sd_round_cone(vec3 q, float h, float r1, float r2) {
    float len = max(2.0 * h, 1e-6);
    vec2 p = vec2(length(q.xy), q.z + h);
    float b = (r1 - r2) / len;
    float a = sqrt(max(1.0 - b * b, 0.0));
    float k = dot(p, vec2(-b, a));
    if (k < 0.0) return length(p) - r1;
    if (k > a * len) return length(p - vec2(0.0, len)) - r2;
    return dot(p, vec2(a, b)) - r1;
}

float traced_distance(vec3 q) {
    float bevel = max(box_bevel, 0.0);
    switch (shape_mode) {
        case 2: return sd_box(q, max(scale - bevel, 0.0)) - bevel;
        case 4: {
            float sum = max(torus_radius.x + torus_radius.y, 1e-6);
            vec2 t = vec2(length(q.xy) - scale.x * torus_radius.x / sum, q.z);
            return length(t) - scale.x * torus_radius.y / sum;
        }
        case 6: return sd_cylinder(q, max(scale.x - bevel, 0.0), max(scale.z - bevel, 0.0)) - bevel;
        case 9: return sd_round_cone(q, scale.z, scale.x, bevel);
    }
    return 1e9;
}

// Sphere tracing, at most 64 steps, a hit below 0.004.
float trace_distance(vec3 ro, vec3 rd) {
    float reach = 2.0 * max(scale.x, max(scale.y, scale.z)) + 2.0;
    float b = dot(ro, rd), c = dot(ro, ro) - reach * reach;
    float disc = b * b - c;
    if (disc < 0.0) return -1.0;
    float t = max(-b - sqrt(disc), 0.0), t_end = -b + sqrt(disc);
    for (int i = 0; i < 64 && t < t_end; i++) {
        float d = traced_distance(ro + rd * t);
        if (abs(d) < 0.004) return t;
        t += abs(d);
    }
    return -1.0;
}

// The exact intersectors work on spans of the ray: x where it enters the
// solid, y where it leaves; x > y is no span.
const vec2 NO_SPAN = vec2(1e30, -1e30);
const vec2 ALL_SPAN = vec2(-1e30, 1e30);
vec2 both(vec2 a, vec2 b) { return vec2(max(a.x, b.x), min(a.y, b.y)); }
// The first bound of the span at or after the ray's start (where the ray
// leaves the solid when it starts inside), or -1.
float first_in(vec2 s) { return s.x > s.y || s.y < 0.0 ? -1.0 : s.x >= 0.0 ? s.x : s.y; }
float nearest(float a, float b) { return a < 0.0 ? b : b < 0.0 ? a : min(a, b); }

// The roots of k2 t^2 + 2 k1 t + k0 <= 0 when that is one span (k2 > 0).
vec2 quadric_span(float k2, float k1, float k0) {
    if (abs(k2) < 1e-12) return k0 <= 0.0 ? ALL_SPAN : NO_SPAN;
    float h = k1 * k1 - k2 * k0;
    if (h < 0.0) return NO_SPAN;
    h = sqrt(h);
    return vec2((-k1 - h) / k2, (-k1 + h) / k2);
}
vec2 sphere_span(vec3 ro, vec3 rd, vec3 c, float r) {
    vec3 o = ro - c;
    return quadric_span(1.0, dot(o, rd), dot(o, o) - r * r);
}
vec2 ellipsoid_span(vec3 ro, vec3 rd, vec3 r) {
    vec3 o = ro / r, d = rd / r;
    return quadric_span(dot(d, d), dot(o, d), dot(o, o) - 1.0);
}
// Between the planes z = lo and z = hi.
vec2 slab_span(float o, float d, float lo, float hi) {
    if (abs(d) < 1e-12) return o >= lo && o <= hi ? ALL_SPAN : NO_SPAN;
    float a = (lo - o) / d, b = (hi - o) / d;
    return vec2(min(a, b), max(a, b));
}
vec2 box_span(vec3 ro, vec3 rd, vec3 b) {
    return both(slab_span(ro.x, rd.x, -b.x, b.x), both(slab_span(ro.y, rd.y, -b.y, b.y), slab_span(ro.z, rd.z, -b.z, b.z)));
}
// Within radius r of the z axis.
vec2 tube_span(vec3 ro, vec3 rd, float r) {
    return quadric_span(dot(rd.xy, rd.xy), dot(ro.xy, rd.xy), dot(ro.xy, ro.xy) - r * r);
}
vec2 cylinder_span(vec3 ro, vec3 rd, float r, float h) { return both(tube_span(ro, rd, r), slab_span(ro.z, rd.z, -h, h)); }

// The capped cone from radius r1 at z = -h to r2 at z = +h: inside the slab
// the solid is x^2 + y^2 <= (a + b z)^2, which is one span or everything
// outside one.
float cone_hit(vec3 ro, vec3 rd, float h, float r1, float r2) {
    vec2 slab = slab_span(ro.z, rd.z, -h, h);
    if (slab.x > slab.y) return -1.0;
    float b = (r2 - r1) / max(2.0 * h, 1e-9), a = r1 + b * h;
    float ra = a + b * ro.z, rb = b * rd.z;
    float k2 = dot(rd.xy, rd.xy) - rb * rb, k1 = dot(ro.xy, rd.xy) - ra * rb, k0 = dot(ro.xy, ro.xy) - ra * ra;
    if (k2 > 1e-12) return first_in(both(slab, quadric_span(k2, k1, k0)));
    if (abs(k2) <= 1e-12) {
        // Along the cone's side: one bound where k1 changes the sign.
        if (abs(k1) < 1e-12) return k0 <= 0.0 ? first_in(slab) : -1.0;
        float t = -0.5 * k0 / k1;
        return first_in(both(slab, k1 > 0.0 ? vec2(-1e30, t) : vec2(t, 1e30)));
    }
    // Steeper than the side: inside before the first root and after the second.
    float disc = k1 * k1 - k2 * k0;
    if (disc < 0.0) return first_in(slab);
    disc = sqrt(disc);
    float t1 = (-k1 + disc) / k2, t2 = (-k1 - disc) / k2;
    return nearest(first_in(both(slab, vec2(-1e30, t1))), first_in(both(slab, vec2(t2, 1e30))));
}

// The distance along the ray to the shape's surface, or -1 on a miss.
float trace(vec3 ro, vec3 rd) {
    float bevel = max(box_bevel, 0.0);
    switch (shape_mode) {
        case 0: return first_in(sphere_span(ro, rd, vec3(0.0), scale.x));
        case 1: return first_in(box_span(ro, rd, scale));
        case 3:
            return nearest(first_in(cylinder_span(ro, rd, scale.x, scale.z)),
                           nearest(first_in(sphere_span(ro, rd, vec3(0.0, 0.0, scale.z), scale.x)),
                                   first_in(sphere_span(ro, rd, vec3(0.0, 0.0, -scale.z), scale.x))));
        case 5: return first_in(cylinder_span(ro, rd, scale.x, scale.z));
        case 7: {
            // The wall: the outer cylinder less the inner bore, open at both ends.
            vec2 outer = cylinder_span(ro, rd, scale.x, scale.z), bore = tube_span(ro, rd, max(scale.x - bevel, 0.0));
            if (outer.x > outer.y) return -1.0;
            if (bore.x > bore.y || bore.y <= outer.x || bore.x >= outer.y) return first_in(outer);
            return nearest(first_in(vec2(outer.x, min(outer.y, bore.x))), first_in(vec2(max(outer.x, bore.y), outer.y)));
        }
        case 8: return cone_hit(ro, rd, scale.z, scale.x, bevel);
        case 10: return first_in(ellipsoid_span(ro, rd, scale));
        case 11: return first_in(both(sphere_span(ro, rd, vec3(0.0), scale.x), slab_span(ro.z, rd.z, 0.0, 1e30)));
        case 2:
        case 4:
        case 6:
        case 9: return trace_distance(ro, rd);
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

// The dash of a line behind the shape at model position p: on or off.
bool dash_on(vec3 p) {
    float size = shape_mode == 0 ? scale.x : (scale.x + scale.y + scale.z) * 0.33333;
    float s = sqrt(distance(manip_pos, cam_pos) / max(size, 1e-6));
    float angle = (atan(p.y, p.x) + atan(p.z, p.x) + atan(p.z, p.y)) * 180.0 / 3.14159;
    return (abs(int(angle / s)) % 2) == 1;
}

ivec3 octant(vec3 p) { return ivec3(step(vec3(0.0), p)); }

// Where the ray leaves the shape: the first hit of the reversed ray from
// beyond the shape, or -1 on a miss (a distance from ro).
float trace_back(vec3 ro, vec3 rd) {
    float beyond = max(dot(-ro, rd), 0.0) + 4.0 * max(scale.x, max(scale.y, scale.z)) + 4.0;
    float t = trace(ro + rd * beyond, -rd);
    return t < 0.0 ? -1.0 : beyond - t;
}

void main() {
    vec3 ro, rd;
    float along;
    if (v_kind == 1) {
        if (shape_mode == 1 || shape_mode == 12) discard;
        // The rounded box's outline also runs where its surface crosses the
        // planes of its frame, in front (solid) and behind (dashed).
        bool octants = shape_mode == 2;
        view_ray(v_world, ro, rd, along);
        float t = trace(ro, rd);
        bool centre = t >= 0.0;
        ivec3 front = octant(ro + rd * t), back = ivec3(0);
        float t_back = -1.0;
        if (octants && centre) {
            t_back = trace_back(ro, rd);
            back = octant(ro + rd * t_back);
        }
        vec3 dx = 0.5 * dFdx(v_world), dy = 0.5 * dFdy(v_world);
        bool edge = false, back_edge = false;
        for (int k = 0; k < 4; k++) {
            vec3 w = v_world + (k % 2 == 0 ? -dx : dx) + (k < 2 ? -dy : dy);
            view_ray(w, ro, rd, along);
            float tk = trace(ro, rd);
            bool hit = tk >= 0.0;
            edge = edge || hit != centre || (octants && hit && centre && octant(ro + rd * tk) != front);
            if (octants && hit && centre && t_back >= 0.0) {
                float tb = trace_back(ro, rd);
                back_edge = back_edge || (tb >= 0.0 && octant(ro + rd * tb) != back);
            }
        }
        if (edge) {
            out_color = vec4(pow(LINE_COLOR.rgb, vec3(2.2)), 1.0);
            return;
        }
        if (!back_edge) discard;
        view_ray(v_world, ro, rd, along);
        if (!dash_on((ro + rd * t_back) / max(scale, vec3(1e-6)))) discard;
        out_color = vec4(pow(LINE_COLOR.rgb, vec3(2.2)) * 0.5, 0.5);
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
                on = dash_on(v_model);
            }
            a *= on ? 0.5 : 0.0;
        }
    }
    if (a <= 0.0) discard;
    out_color = vec4(pow(LINE_COLOR.rgb, vec3(2.2)) * a, a);
}
