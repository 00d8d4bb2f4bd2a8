#version 450 core
// A screen-facing dot: the unit square placed on screen by PVM.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
uniform mat4 PVM;
out vec2 v_uv;
void main() {
    vec4 record = vertices[gl_VertexID];
    v_uv = record.xy;
    gl_Position = PVM * vec4(record.xyz, 1.0);
}
