#version 440 core
// The imported meshes, drawn straight from the transformed-vertex buffer
// (no vertex arrays): vertex mesh_offset + gl_VertexID. A transformed vertex
// is four vec4 (64 bytes): the position in grid voxels, the normal, the
// position of the previous frame and the weights of the model's four masks.
// pvm takes world positions (the camera's model matrix carries them into the
// grid), so a vertex goes back from grid voxels to the world first.
struct Transformed_Vertex {
    vec4 position;
    vec4 normal;
    vec4 previous_position;
    vec4 masks;
};
layout(std430, binding = 0) readonly buffer Transformed_Vertices { Transformed_Vertex vertices[]; };

uniform mat4 pvm;
uniform uint mesh_offset;
uniform vec3 center_pos;        // zero_position_in_units
uniform float to_voxel_scale;   // voxels per world unit

out vec3 grid_position;
out vec3 grid_normal;
out vec4 mask_weights;

void main() {
    Transformed_Vertex v = vertices[mesh_offset + uint(gl_VertexID)];
    grid_position = v.position.xyz;
    grid_normal = v.normal.xyz;
    mask_weights = v.masks;
    vec3 world = v.position.xyz / to_voxel_scale - center_pos;
    gl_Position = pvm * vec4(world, 1.0);
}
