#version 440 core
// Voxelisation of a model: every pixel a triangle covers in its dominant
// projection is a column of the grid that the triangle crosses. The two
// voxels whose centres bracket the crossing become surface voxels: a seed of
// the jump flooding, the nearest triangle (255 less its distance quantised in
// the top 8 bits, its index + 1 below, so that the largest value wins and 0
// stays empty), the largest mask weights of the triangles
// touching the voxel, and the mark of its 8^3 tile.
#define VOXELIZATION_TRIANGLES
#include "shaders/Common/reduction.glinc"

layout(r16ui, binding = 0) writeonly uniform uimage3D jfa;
layout(r32ui, binding = 1) uniform uimage3D mask_r;
layout(r32ui, binding = 2) uniform uimage3D mask_g;
layout(r32ui, binding = 3) uniform uimage3D mask_b;
layout(r32ui, binding = 4) uniform uimage3D mask_a;
layout(r32ui, binding = 5) uniform uimage3D dist_tri;
layout(r8, binding = 6) writeonly uniform image3D tile_mask;

uniform ivec3 num_voxels;

flat in int v_triangle;
in vec4 v_masks;
out vec4 color;

void main() {
    color = vec4(0.0);
    int axis = gl_ViewportIndex;
    vec2 origin = axis == 0 ? vec2(2 * num_voxels.x, 0) : (axis == 1 ? vec2(num_voxels.x, 0) : vec2(0.0));
    ivec2 pixel = ivec2(gl_FragCoord.xy - origin);
    vec3 a, b, c;
    triangle_corners(v_triangle, a, b, c);
    vec3 n = cross(b - a, c - a);
    // The crossing of the column through the pixel centre with the plane.
    ivec3 u_axis = axis == 0 ? ivec3(1, 2, 0) : (axis == 1 ? ivec3(0, 2, 1) : ivec3(0, 1, 2));
    vec2 uv = vec2(pixel) + 0.5;
    float nd = n[u_axis.z];
    if (abs(nd) < 1e-20) return;
    float depth = a[u_axis.z] - (n[u_axis.x] * (uv.x - a[u_axis.x]) + n[u_axis.y] * (uv.y - a[u_axis.y])) / nd;
    int k0 = int(floor(depth - 0.5));
    uvec4 weights = uvec4(clamp(v_masks, 0.0, 1.0) * 65535.0 + 0.5);
    for (int k = k0; k <= k0 + 1; k++) {
        ivec3 p;
        p[u_axis.x] = pixel.x;
        p[u_axis.y] = pixel.y;
        p[u_axis.z] = k;
        if (!inside_box(p, num_voxels)) continue;
        float d = triangle_distance(vec3(p) + 0.5, a, b, c);
        uint q = uint(min(d * 128.0, 255.0));
        imageAtomicMax(dist_tri, p, ((255u - q) << 24) | uint(v_triangle + 1));
        imageStore(jfa, p, uvec4(JFA_SEED));
        if (weights.x > 0u) imageAtomicMax(mask_r, p, weights.x);
        if (weights.y > 0u) imageAtomicMax(mask_g, p, weights.y);
        if (weights.z > 0u) imageAtomicMax(mask_b, p, weights.z);
        if (weights.w > 0u) imageAtomicMax(mask_a, p, weights.w);
        imageStore(tile_mask, p / 8, vec4(1.0));
    }
}
