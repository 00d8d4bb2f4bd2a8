#version 440 core
// Transforms the vertices of one mesh without skinning into the shared
// transformed-vertex buffer: the model matrices already hold the mesh's own.
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

#include "shaders/Simulation/Includes/animation_transform_vertex.glinc"

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= mesh_length) return;
    Model_Vertex c = model_vertices[mesh_curr_offset + i];
    Model_Vertex p = model_vertices[mesh_prev_offset + i];
    write_transformed(i, c.position, p.position, c.normal.xyz, c.color, mesh_mask);
}
