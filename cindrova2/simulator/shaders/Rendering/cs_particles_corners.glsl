#version 440 core
// The corners of the particle drawing: one invocation per counted particle,
// the n-th farthest, writes its camera-facing or velocity-stretched quad so
// that the vertex stage only reads it. The rasterizer runs the vertex stage
// on one thread; this pass runs on all of them. `hq` widens sub-pixel
// particles to a one-pixel footprint, `export_layers` adds the per-layer
// colours of the export.
layout(local_size_x = 64, local_size_y = 1, local_size_z = 1) in;

#include "shaders/Common/math.glinc"
#include "shaders/Common/enums.glinc"
#include "shaders/Common/GPU_particles.glinc"
#include "shaders/Rendering/Includes/types_raymarch.glinc"
#include "shaders/Rendering/particles_corners.glinc"

layout(std430, binding = 0) readonly buffer Pool { Pool_Particle particles[]; };
layout(std430, binding = 1) readonly buffer Emitters { GPU_Particle_Emitter emitters[]; };
layout(std430, binding = 2) readonly buffer Indices { uint sorted_indices[]; };
layout(std430, binding = 4) readonly buffer Indirect { uint draw_command[8]; };
layout(std430, binding = 5) writeonly buffer Quad_Vertices { float quad_vertices[]; };
layout(std430, binding = 6) writeonly buffer Quads { Particle_Quad quads[]; };

uniform mat4 M;
uniform mat4 PVM;
uniform vec3 cam_f_p;
uniform vec3 cam_u_p;
uniform vec3 cam_r_p;
uniform vec3 cam_pos_p;       // the drawing's camera, in the space M takes the particles to
uniform float display_scale;  // the global scale of every particle's display size
uniform ivec2 image_size;
uniform int advanced_mode;
uniform bool do_render;
uniform bool do_render_lit;
uniform bool do_render_emissive;
uniform vec3 volume_size;
uniform bool hq;
uniform bool export_layers;

const vec2 CORNERS[4] = vec2[4](vec2(-1.0, 1.0), vec2(1.0, 1.0), vec2(-1.0, -1.0), vec2(1.0, -1.0));

// Normalised depth (0 at entry, 1 at exit) of a point along the ray of its
// screen position through the volume box, with the ray marcher's camera.
float box_depth(vec2 ndc, vec3 point) {
    vec3 origin;
    vec3 direction;
    if (use_orthographic) {
        origin = cam_pos + (cam_r * ndc.x + cam_u * ndc.y) * orthographic_width;
        direction = cam_f;
    } else {
        origin = cam_pos;
        direction = normalize(cam_f + cam_r * ndc.x + cam_u * ndc.y);
    }
    vec3 extent = volume_size * scaling;
    vec3 box_max = extent - 1.0;
    vec3 shifted = origin + extent * 0.5 - 0.5;
    float t_entry = -999999.0;
    float t_exit = 999999.0;
    for (int i = 0; i < 3; i++) {
        float near = -999999.0;
        float far = 999999.0;
        if (abs(direction[i]) >= 1e-12) {
            float t0 = (0.0 - shifted[i]) / direction[i];
            float t1 = (box_max[i] - shifted[i]) / direction[i];
            near = min(t0, t1);
            far = max(t0, t1);
        }
        t_entry = max(t_entry, near);
        t_exit = min(t_exit, far);
    }
    float t = length(origin + max(t_entry, 0.0) * direction - point) / (t_exit - t_entry);
    float along = length(origin - point);
    if (along < t_entry) t = 0.0;
    if (along > t_exit) t = 1.0;
    return t;
}

// Whether the quad (its triangles 0 1 2 and 2 1 3, as drawn) can cover the
// centre of an image pixel. Most particles of a plume seen from afar are
// smaller than a pixel, and most of those cover no centre: the rasterizer
// would set up their triangles for no fragment at all. The test is
// conservative: each triangle is widened by a thirty-second of a pixel
// against the rasterizer's snapping and rounding, and a quad too large for a
// few centres, reaching behind the camera or too thin to orient counts as
// covering.
const float COVER_MARGIN = 1.0 / 32.0;

// The inner normals (xy) and offsets (z) of a triangle's edges, widened by
// the margin: a point p lies in the widened triangle when dot(xy, p) >= z
// for all three. `turn` is twice the triangle's signed area.
mat3 widened_edges(vec2 a, vec2 b, vec2 c, float turn) {
    vec2 from[3] = vec2[3](a, b, c);
    vec2 to[3] = vec2[3](b, c, a);
    mat3 edges;
    for (int i = 0; i < 3; i++) {
        vec2 e = to[i] - from[i];
        vec2 normal = sign(turn) * vec2(-e.y, e.x) / length(e);
        edges[i] = vec3(normal, dot(normal, from[i]) - COVER_MARGIN);
    }
    return edges;
}

bool in_widened(mat3 edges, vec2 p) {
    return dot(edges[0].xy, p) >= edges[0].z && dot(edges[1].xy, p) >= edges[1].z && dot(edges[2].xy, p) >= edges[2].z;
}

bool covers_pixel_centre(vec4 corners[4], vec2 wh) {
    vec2 s[4];
    for (int k = 0; k < 4; k++) {
        if (!(corners[k].w > 0.0)) return true;
        s[k] = (corners[k].xy / corners[k].w * 0.5 + 0.5) * wh;
    }
    vec2 lo = min(min(s[0], s[1]), min(s[2], s[3])) - COVER_MARGIN;
    vec2 hi = max(max(s[0], s[1]), max(s[2], s[3])) + COVER_MARGIN;
    if (any(isnan(lo)) || any(isnan(hi))) return true;
    // The centres x + 0.5 of the image's pixels within the box: none, or
    // at most two a side.
    ivec2 first = ivec2(clamp(ceil(lo - 0.5), vec2(0.0), wh));
    ivec2 last = ivec2(clamp(floor(hi - 0.5), vec2(-1.0), wh - 1.0));
    if (any(greaterThan(first, last))) return false;
    if (any(greaterThan(last - first, ivec2(1)))) return true;
    const float turn0 = (s[1].x - s[0].x) * (s[2].y - s[0].y) - (s[1].y - s[0].y) * (s[2].x - s[0].x);
    const float turn1 = (s[1].x - s[2].x) * (s[3].y - s[2].y) - (s[1].y - s[2].y) * (s[3].x - s[2].x);
    const float thin = 1e-6;
    if (abs(turn0) < thin || abs(turn1) < thin) return true;
    const mat3 t0 = widened_edges(s[0], s[1], s[2], turn0);
    const mat3 t1 = widened_edges(s[2], s[1], s[3], turn1);
    const vec2 p = vec2(first) + 0.5;
    const vec2 q = vec2(last) + 0.5;
    return in_widened(t0, p) || in_widened(t1, p) || in_widened(t0, vec2(q.x, p.y)) ||
           in_widened(t1, vec2(q.x, p.y)) || in_widened(t0, vec2(p.x, q.y)) || in_widened(t1, vec2(p.x, q.y)) ||
           in_widened(t0, q) || in_widened(t1, q);
}

void write_vertex(uint n, int k, vec4 position, vec2 uv) {
    uint at = (4u * n + uint(k)) * QUAD_VERTEX_FLOATS;
    quad_vertices[at] = position.x;
    quad_vertices[at + 1u] = position.y;
    quad_vertices[at + 2u] = position.z;
    quad_vertices[at + 3u] = position.w;
    quad_vertices[at + 4u] = uv.x;
    quad_vertices[at + 5u] = uv.y;
}

// A quad that draws nothing: its four vertices on one point.
void collapse(uint n) {
    for (int k = 0; k < 4; k++) write_vertex(n, k, vec4(0.0, 0.0, 0.0, 1.0), vec2(0.0));
}

void main() {
    uint count = draw_command[0] / 6u;
    uint n = gl_GlobalInvocationID.x;
    if (n >= count) return;
    uint slot = sorted_indices[256u + (count - 1u - n)];
    Pool_Particle p = particles[slot];
    uint e = p.packed_bounciness_sliding & PARTICLE_EMITTER_MASK;
    GPU_Particle_Emitter em = emitters[e];
    bool is_active = p.lifetime > 0.0;
    if (!is_active || !do_render) {
        collapse(n);
        return;
    }
    vec3 velocity = (p.position - p.previous_position) * 60.0;

    vec4 c = abs(vec4(unpack_half_pair(p.display_color_xy), unpack_half_pair(p.display_color_zw)));
    if (em.part_blend_type != PARTICLE_BLEND_TRANSLUCENT && em.part_blend_type != PARTICLE_BLEND_TRANSLUCENT_ADDITIVE)
        c.a = 1.0;
    float size = unpack_half_pair(p.occlusion_displaysize).y * em.part_display_scale * display_scale *
                 ((em.flags & EMITTER_RENDER) != 0 ? 1.0 : 0.0);

    vec3 right = cam_r_p;
    vec3 forward = cam_f_p;
    vec3 up = cam_u_p;
    float speed = length(velocity);
    if (em.blur_type != 0) {
        up = speed < 0.001 ? cam_u_p : velocity / (speed + 0.0001);
        right = normalize(cross(up, forward));
        up *= max(1.0, 1.0 + min(speed * em.velocity_scale, em.velocity_limit) * 0.01 / max(size, 1e-6));
    }

    vec4 world = M * vec4(p.position, 1.0);
    float dist_to_cam = length(world.xyz - cam_pos_p);
    vec4 centre = PVM * vec4(p.position, 1.0);
    vec2 ndc = centre.xy / centre.w;
    float t = box_depth(ndc, world.xyz);

    vec2 wh = vec2(image_size);
    // The quad's centre and its two half-axes in clip space; a corner is
    // centre + a * axis_p + b * axis_q.
    vec4 origin;
    vec4 axis_p;
    vec4 axis_q;
    if (em.fixed_size < 0.5) {
        origin = centre;
        axis_p = PVM * vec4(right * size, 0.0);
        axis_q = PVM * vec4(up * size, 0.0);
    } else if (em.blur_type == 0) {
        float aspect = wh.y / max(wh.x, 1.0);
        origin = centre;
        axis_p = vec4(0.5 * aspect, 0.0, 0.0, 0.0) * centre.w * size;
        axis_q = vec4(0.0, 0.5, 0.0, 0.0) * centre.w * size;
    } else {
        vec4 o = PVM * vec4(p.previous_position, 1.0);
        vec2 d = (o.xy - centre.xy) * 100.0;
        float l = length(d);
        vec2 u = l > 0.0 ? d / l : vec2(0.0, 1.0);
        vec2 main_axis = u * max(0.1, min(l * em.velocity_scale, em.velocity_limit * 10.0) * 0.02);
        vec2 side = vec2(u.y, -u.x) * 0.5;
        origin = o;
        axis_p = vec4(main_axis, 0.0, 0.0) * centre.w * size;
        axis_q = vec4(side, 0.0, 0.0) * centre.w * size;
    }

    bool lit = (em.flags & EMITTER_LIT) != 0;
    float alpha_scale = 1.0;
    vec4 corners[4];
    vec2 uvs[4];
    for (int k = 0; k < 4; k++) {
        float a = CORNERS[k].x;
        float b = CORNERS[k].y;
        vec2 uv = vec2(float(k % 2), float(k / 2));
        vec4 vertex = origin + a * axis_p + b * axis_q;
        if (hq) {
            vec2 pp = a * axis_p.xy * 0.5 * wh;
            vec2 qq = b * axis_q.xy * 0.5 * wh;
            float lp = length(pp);
            float lq = length(qq);
            float w = vertex.w;
            vec2 dp = lp > 0.0 ? pp / lp : vec2(0.0);
            vec2 dq = lq > 0.0 ? qq / lq : vec2(0.0);
            float before = length(pp + qq);
            float after = length(pp + qq + (dp + dq) * w);
            vertex.xy += dp * w * 2.0 / wh + dq * w * 2.0 / wh;
            vec2 centred = (uv - 0.5) * (after / (before + 0.001));
            float smallest = min(1.0, min(lp, lq) / max(abs(w), 1e-6));
            // The same at every corner: the quad's two axes set it.
            alpha_scale = smallest;
            centred = mix(centred * 0.707 / (length(centred) + 0.0001), centred,
                          clamp(smallest * smallest * smallest, 0.0, 1.0));
            uv = centred + 0.5;
        }
        corners[k] = vertex;
        uvs[k] = uv;
    }
    // One write of the vertices, collapsed where they cover no centre:
    // llvmpipe runs both sides of a branch that its lanes take apart.
    const bool shown = covers_pixel_centre(corners, wh);
    for (int k = 0; k < 4; k++) write_vertex(n, k, shown ? corners[k] : vec4(0.0, 0.0, 0.0, 1.0), uvs[k]);
    if (hq) {
        c.a *= alpha_scale;
        if (em.part_blend_type != PARTICLE_BLEND_TRANSLUCENT) c.rgb *= alpha_scale;
    }

    if (!do_render_lit && lit) c.rgb = vec3(0.0);
    if (!do_render_emissive && !lit) c.rgb = vec3(0.0);

    if (export_layers) {
        if (advanced_mode == RENDER_LAYER_MOTION_VECTOR) {
            vec3 stored = vec3(unpack_half_pair(p.velocity_xy), unpack_half_pair(p.velocityz_fuel).x);
            c = vec4(dot(stored, normalize(cam_r_p)) * 0.03, dot(stored, normalize(cam_u_p)) * 0.03, 0.0, 0.5);
        } else if (advanced_mode == RENDER_LAYER_ALBEDO) {
            if (lit) c = vec4(unpack_half_pair(p.color_xy), unpack_half_pair(p.color_zw).x, 0.25);
        } else if (advanced_mode == RENDER_LAYER_DEPTH) {
            float depth = 1.0 - clamp((dist_to_cam - depth_min) / (depth_max - depth_min), 0.0, 1.0);
            c = vec4(vec3(depth), 1.0);
        } else if (advanced_mode == RENDER_LAYER_SMOKE_MASK || advanced_mode == RENDER_LAYER_TEMPERATURE ||
                   advanced_mode == RENDER_LAYER_FLAMES_MASK || advanced_mode == RENDER_LAYER_DERIVATIVE_NORMAL) {
            c = vec4(0.0);
        } else if (advanced_mode == RENDER_LAYER_NORMAL || advanced_mode == RENDER_LAYER_SIXPOINTS1 ||
                   advanced_mode == RENDER_LAYER_SIXPOINTS2) {
            c.rgb = vec3(luminance(c.rgb));
        }
    }

    quads[n].color = c;
    quads[n].dist_depth_shape = vec4(dist_to_cam, t, em.sharpness, em.roundness);
    quads[n].kinds = em.blur_type | (em.part_blend_type << 8);
}
