#version 440 core
// Transforms the vertices of one skinned mesh: each vertex is blended by up
// to four bones (current and previous bone matrices), then placed by the
// model matrices. A Bones mask takes the weight of the mask's bones.
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

#include "shaders/Simulation/Includes/animation_transform_vertex.glinc"

layout(std430, binding = 2) readonly buffer Bones_Current { mat4 bones_curr[]; };
layout(std430, binding = 3) readonly buffer Bones_Previous { mat4 bones_prev[]; };
layout(std430, binding = 4) readonly buffer Bone_Masks { vec4 bone_masks[]; };

uniform vec4 bones_mode;   // 1 for the masks in Bones mode

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= mesh_length) return;
    Model_Vertex c = model_vertices[mesh_curr_offset + i];
    Model_Vertex p = model_vertices[mesh_prev_offset + i];
    uint bones = uint(bones_curr.length());
    mat4 skin_c = mat4(0.0), skin_p = mat4(0.0);
    vec4 bone_membership = vec4(0.0);
    float total = 0.0;
    for (int k = 0; k < 4; k++) {
        float w = c.bone_weights[k];
        uint b = c.bone_indices[k];
        if (w <= 0.0 || b >= bones) continue;
        skin_c += w * bones_curr[b];
        skin_p += w * bones_prev[b];
        bone_membership += w * bone_masks[b];
        total += w;
    }
    if (total <= 0.0) {
        skin_c = mat4(1.0);
        skin_p = mat4(1.0);
    } else {
        skin_c /= total;
        skin_p /= total;
        bone_membership /= total;
    }
    vec4 pc = skin_c * vec4(c.position.xyz, 1.0);
    vec4 pp = skin_p * vec4(p.position.xyz, 1.0);
    vec3 n = (skin_c * vec4(c.normal.xyz, 0.0)).xyz;
    // Bones masks weigh the vertex by its bones in the mask; Meshes masks keep the mesh's membership.
    write_transformed(i, pc, pp, n, c.color, mesh_mask * mix(vec4(1.0), bone_membership, bones_mode));
}
