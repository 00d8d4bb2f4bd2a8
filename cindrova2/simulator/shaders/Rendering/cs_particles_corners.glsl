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
// The pixels the drawn quads may reach: the least x and y, the largest x and
// y (the drawing starts them at an empty box).
layout(std430, binding = 7) coherent buffer Drawn_Box { uint drawn_box[4]; };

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
uniform bool track_drawn_box;   // the occlusion targets are drawn: widen the box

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

void write_vertex(uint n, int k, vec4 position, vec2 uv) {
    uint at = (4u * n + uint(k)) * QUAD_VERTEX_FLOATS;
    quad_vertices[at] = position.x;
    quad_vertices[at + 1u] = position.y;
    quad_vertices[at + 2u] = position.z;
    quad_vertices[at + 3u] = position.w;
    quad_vertices[at + 4u] = uv.x;
    quad_vertices[at + 5u] = uv.y;
}

// Widens the drawn box to the pixels the quad's fragments can reach: its
// screen box and a pixel around it against the rasterizer's snapping, the
// whole image where a corner lies behind the camera (the clipped quad can
// reach anywhere). Most quads fall in the box already, and a word is only
// exchanged where it grows.
void widen_drawn_box(vec4 corners[4], vec2 wh) {
    uvec4 box = uvec4(0u, 0u, uvec2(wh) - 1u);
    vec2 lo = vec2(3.0e38), hi = vec2(-3.0e38);
    bool in_front = true;
    for (int k = 0; k < 4; k++) {
        in_front = in_front && corners[k].w > 0.0;
        const vec2 s = (corners[k].xy / corners[k].w * 0.5 + 0.5) * wh;
        lo = min(lo, s);
        hi = max(hi, s);
    }
    if (in_front && !any(isnan(lo)) && !any(isnan(hi)))
        box = uvec4(clamp(floor(lo) - 1.0, vec2(0.0), wh - 1.0), clamp(ceil(hi) + 1.0, vec2(0.0), wh - 1.0));
    if (box.x < drawn_box[0]) atomicMin(drawn_box[0], box.x);
    if (box.y < drawn_box[1]) atomicMin(drawn_box[1], box.y);
    if (box.z > drawn_box[2]) atomicMax(drawn_box[2], box.z);
    if (box.w > drawn_box[3]) atomicMax(drawn_box[3], box.w);
}

// A quad that draws nothing: its four vertices on one point.
void collapse(uint n) {
    for (int k = 0; k < 4; k++) write_vertex(n, k, vec4(0.0, 0.0, 0.0, 1.0), vec2(0.0));
}

void main() {
    uint count = draw_command[0] / 6u;
    uint n = LINEAR_INVOCATION_INDEX();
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
    vec4 c = abs(vec4(unpack_half_pair(p.display_color_xy), unpack_half_pair(p.display_color_zw)));
    if (em.part_blend_type != PARTICLE_BLEND_TRANSLUCENT && em.part_blend_type != PARTICLE_BLEND_TRANSLUCENT_ADDITIVE)
        c.a = 1.0;

    vec4 world = M * vec4(p.position, 1.0);
    float dist_to_cam = length(world.xyz - cam_pos_p);
    vec4 centre = PVM * vec4(p.position, 1.0);
    vec2 ndc = centre.xy / centre.w;
    float t = box_depth(ndc, world.xyz);

    vec2 wh = vec2(image_size);
    const Quad_View view = Quad_View(PVM, cam_r_p, cam_u_p, cam_f_p, display_scale, wh, hq);
    const Quad_Corners quad =
        particle_quad(p.position, p.previous_position, unpack_half_pair(p.occlusion_displaysize).y, em, view);
    bool lit = (em.flags & EMITTER_LIT) != 0;

    // A triangle that covers no centre has its own corner (0 of 0 1 2, 3 of
    // 2 1 3) moved onto corner 1: it has no area, and the rasterizer drops
    // it before setting it up; the other triangle keeps its corners. One
    // write of the vertices, folded or not: llvmpipe runs both sides of a
    // branch that its lanes take apart.
    const bvec2 drawn = triangles_covering_centre(quad.position, wh, true);
    vec4 corners[4] = quad.position;
    vec2 uv[4] = quad.uv;
    corners[0] = drawn.x ? corners[0] : corners[1];
    uv[0] = drawn.x ? uv[0] : uv[1];
    corners[3] = drawn.y ? corners[3] : corners[1];
    uv[3] = drawn.y ? uv[3] : uv[1];
    for (int k = 0; k < 4; k++) write_vertex(n, k, corners[k], uv[k]);
    if (track_drawn_box && any(drawn)) widen_drawn_box(quad.position, wh);
    if (hq) {
        c.a *= quad.alpha_scale;
        if (em.part_blend_type != PARTICLE_BLEND_TRANSLUCENT) c.rgb *= quad.alpha_scale;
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
