#version 450 core
// One triangle that covers the target; no vertex buffer.
out vec2 v_uv;
void main() {
    v_uv = 3.0 * vec2(gl_VertexID % 2, gl_VertexID / 2);
    gl_Position = vec4(v_uv * 2.0 - 1.0, 0.0, 1.0);
}
