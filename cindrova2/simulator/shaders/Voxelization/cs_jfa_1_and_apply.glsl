#version 440 core
// The last jump-flooding step (1 voxel), 2 x 2 x 2 voxels an invocation, and
// its application: every voxel within reach of a surface voxel gets the
// signed distance to the nearest of the triangles its neighbours know of
// (in voxels, negative inside), the velocity of the nearest surface point
// over one frame, and the mask weights of its surface voxel; its half-grid
// occupancy cell is marked when the model (grown by the collision
// thickness) is within reach of a collision, and its 8^3 tile is marked as
// written. The jump-flooding volume the voxelisation starts from is cleared
// for the next model.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform usampler3D jfa_in;
layout(binding = 1) uniform usampler3D neighbour_masks;
layout(binding = 2) uniform usampler3D mask_r;
layout(binding = 3) uniform usampler3D mask_g;
layout(binding = 4) uniform usampler3D mask_b;
layout(binding = 5) uniform usampler3D mask_a;
layout(binding = 6) uniform usampler3D dist_tri;

layout(rgba16f, binding = 0) writeonly uniform image3D sdf_velocity;
layout(rgba8, binding = 1) writeonly uniform image3D model_mask;
layout(r8, binding = 2) writeonly uniform image3D occupancy;
layout(r8, binding = 3) writeonly uniform image3D written_tiles;
layout(r16ui, binding = 4) writeonly uniform uimage3D jfa_start;

uniform float thickness_collision;   // voxels

#define TILE 16
#define BLOCK_X 2
#define BLOCK_Y 2
#define BLOCK_Z 2
#define JFA_NO_STEP_MAIN
#define VOXELIZATION_TRIANGLES
#include "shaders/Common/unroll.glinc"

#define FAR_DISTANCE 17.0

struct Surface_Hit {
    float distance;   // unsigned
    float facing;     // |cos| between the direction to p and the face normal
    float side;       // +1 outside, -1 inside
    vec3 velocity;
};

// The nearest point of a triangle to p, with the side of p: the face normal
// is turned to agree with the vertex normals, so the winding does not matter.
Surface_Hit hit_triangle(vec3 p, int triangle) {
    Transformed_Vertex va = transformed_vertices[3 * triangle];
    Transformed_Vertex vb = transformed_vertices[3 * triangle + 1];
    Transformed_Vertex vc = transformed_vertices[3 * triangle + 2];
    vec3 w = closest_barycentric(p, va.position.xyz, vb.position.xyz, vc.position.xyz);
    vec3 x = w.x * va.position.xyz + w.y * vb.position.xyz + w.z * vc.position.xyz;
    vec3 n = cross(vb.position.xyz - va.position.xyz, vc.position.xyz - va.position.xyz);
    vec3 shading = va.normal.xyz + vb.normal.xyz + vc.normal.xyz;
    if (dot(n, shading) < 0.0) n = -n;
    vec3 to_p = p - x;
    Surface_Hit h;
    h.distance = length(to_p);
    float ln = length(n);
    h.facing = h.distance > 1e-6 && ln > 0.0 ? abs(dot(to_p, n)) / (h.distance * ln) : 1.0;
    h.side = dot(to_p, n) >= 0.0 ? 1.0 : -1.0;
    vec3 prev = w.x * va.previous_position.xyz + w.y * vb.previous_position.xyz + w.z * vc.previous_position.xyz;
    h.velocity = x - prev;
    return h;
}

void apply(ivec3 p) {
    imageStore(jfa_start, p, uvec4(0u));
    if (!jfa_active(p)) return;
    uint code = jfa_nearest(p, step_size);
    if (code == 0u) return;
    vec3 centre = vec3(p) + 0.5;
    // The nearest surface voxel and those its neighbours found give the
    // candidate triangles; where several are about as near (an edge or a
    // corner), the one facing p most decides the side.
    Surface_Hit best;
    best.distance = 1e30;
    ivec3 best_seed = p + jfa_decode(code);
    for (int z = -1; z <= 1; z++)
        for (int y = -1; y <= 1; y++)
            for (int x = -1; x <= 1; x++) {
                ivec3 q = p + ivec3(x, y, z);
                if (!inside_box(q, size)) continue;
                uint c = texelFetch(jfa_in, q, 0).r;
                if (c == 0u) continue;
                ivec3 seed = q + jfa_decode(c);
                if (!inside_box(seed, size)) continue;
                uint t = texelFetch(dist_tri, seed, 0).r & 0xFFFFFFu;
                if (t == 0u) continue;
                Surface_Hit h = hit_triangle(centre, int(t) - 1);
                bool tie = abs(h.distance - best.distance) < 1e-3;
                if ((!tie && h.distance < best.distance) || (tie && h.facing > best.facing)) {
                    best = h;
                    best_seed = seed;
                }
            }
    if (best.distance >= 1e30) return;
    float d = best.side * min(best.distance, FAR_DISTANCE);
    imageStore(sdf_velocity, p, vec4(best.velocity, d));
    vec4 m = vec4(texelFetch(mask_r, best_seed, 0).r, texelFetch(mask_g, best_seed, 0).r,
                  texelFetch(mask_b, best_seed, 0).r, texelFetch(mask_a, best_seed, 0).r) / 65535.0;
    imageStore(model_mask, p, m);
    imageStore(written_tiles, p / 8, vec4(1.0));
    if (d - thickness_collision < 2.0) imageStore(occupancy, p / 2, vec4(1.0));
}

void main() {
    ivec3 origin = jfa_block_origin();
    for (int z = 0; z < BLOCK_Z; z++)
        for (int y = 0; y < BLOCK_Y; y++)
            for (int x = 0; x < BLOCK_X; x++) {
                ivec3 p = origin + ivec3(x, y, z);
                if (inside_box(p, size)) apply(p);
            }
}
