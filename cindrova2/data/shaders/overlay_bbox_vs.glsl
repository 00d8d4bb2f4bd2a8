#version 450 core
// The simulation domain box: twelve edges with opaque corner pieces of a
// fixed world length and faint middles, as screen-space stripes.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };

uniform mat4 PV, M;
uniform vec2 res;
uniform vec4 normals[4];
uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform float manip_scale;
uniform vec3 bbox_size;
uniform vec3 manip_pos;

out vec4 v_color;
out float v_y;
flat out int v_solid;

#include "shaders/overlay_clip.glinc"
#include "shaders/overlay_stripe.glinc"

void hide() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_color = vec4(0.0);
    v_y = 0.0;
    v_solid = 0;
}

// Inner points keep a fixed distance from the corners whatever the size.
vec3 place(vec3 p) {
    for (int k = 0; k < 3; k++)
        if (abs(p[k]) != 1.0) p[k] *= 2.0 * (1.0 - 2.0 / bbox_size[k]);
    return p;
}

void main() {
    vec4 record = vertices[gl_VertexID];
    int index = floatBitsToInt(record.z) & 0xffff;
    vec4 a = line_vertices[index], b = line_vertices[index + 1];
    int corner = gl_VertexID % 6;
    v_color = unpackUnorm4x8(floatBitsToUint(a.w));
    v_solid = (floatBitsToUint(a.w) >> 24) == 255u ? 1 : 0;
    v_y = STRIPE_ACROSS[corner];
    vec3 wa = (M * vec4(place(a.xyz), 1.0)).xyz, wb = (M * vec4(place(b.xyz), 1.0)).xyz;
    if (!get_clipped_line(wa, wb)) { hide(); return; }
    vec4 ca = PV * vec4(wa, 1.0), cb = PV * vec4(wb, 1.0);
    vec3 na = vec3(ca.xy / ca.w, 0.5), nb = vec3(cb.xy / cb.w, 0.5);
    float width = 2.0 / res.y;
    if (v_solid == 1) {
        // Solid pieces: half a pixel longer at each end and 3 pixels wide.
        vec2 d = (nb.xy - na.xy) * res;
        vec2 grow = dot(d, d) > 0.0 ? normalize(d) / res : vec2(0.0);
        na.xy -= grow;
        nb.xy += grow;
        width *= 1.5;
    }
    gl_Position = stripe_at(na, nb, STRIPE_ALONG[corner], v_y, width);
}
