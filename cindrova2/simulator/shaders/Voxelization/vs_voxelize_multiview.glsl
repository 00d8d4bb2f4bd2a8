#version 440 core
#extension GL_ARB_shader_viewport_layer_array : require
// Voxelisation of a model, one instance a triangle: each triangle is drawn
// in the viewport of its dominant axis (0 along x: grid y and z, 1 along y:
// grid x and z, 2 along z: grid x and y), where it covers the most pixels.
// The transformed vertices are in grid space, three a triangle.

#define VOXELIZATION_TRIANGLES
#include "shaders/Common/reduction.glinc"

uniform int triangle_offset;
uniform ivec3 num_voxels;

flat out int v_triangle;
out vec4 v_masks;

void main() {
    int triangle = triangle_offset + gl_InstanceID;
    vec3 a = transformed_vertices[3 * triangle].position.xyz;
    vec3 b = transformed_vertices[3 * triangle + 1].position.xyz;
    vec3 c = transformed_vertices[3 * triangle + 2].position.xyz;
    vec3 n = abs(cross(b - a, c - a));
    int axis = n.x >= n.y && n.x >= n.z ? 0 : (n.y >= n.z ? 1 : 2);
    Transformed_Vertex v = transformed_vertices[3 * triangle + gl_VertexID];
    vec2 uv = axis == 0 ? v.position.yz : (axis == 1 ? v.position.xz : v.position.xy);
    vec2 extent = vec2(axis == 0 ? num_voxels.yz : (axis == 1 ? num_voxels.xz : num_voxels.xy));
    gl_ViewportIndex = axis;
    gl_Position = vec4(uv / extent * 2.0 - 1.0, 0.0, 1.0);
    v_triangle = triangle;
    v_masks = v.masks;
}
