#version 440 core
// Blends the two uploaded frames of a vertex-animated mesh: binding 0 holds
// the first frame (and receives the blend), binding 1 the second.
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

#include "shaders/Common/math.glinc"

struct Model_Vertex {
    vec4 position;
    vec4 normal;
    vec4 color;
    vec4 bone_weights;
    uvec4 bone_indices;
};

layout(std430, binding = 0) buffer Frame_A { Model_Vertex frame_a[]; };
layout(std430, binding = 1) readonly buffer Frame_B { Model_Vertex frame_b[]; };

uniform uint n_verts;
uniform float subframe;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= n_verts) return;
    Model_Vertex a = frame_a[i];
    Model_Vertex b = frame_b[i];
    a.position = mix(a.position, b.position, subframe);
    vec3 n = mix(a.normal.xyz, b.normal.xyz, subframe);
    a.normal = vec4(length(n) > 1e-20 ? normalize(n) : a.normal.xyz, a.normal.w);
    a.color = mix(a.color, b.color, subframe);
    frame_a[i] = a;
}
