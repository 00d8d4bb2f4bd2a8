#version 440 core
// The full-window pass of the volume images: one triangle that covers the
// target (from the vertex index, no vertex buffer), with the image
// coordinates 0..1 across the target.
out vec2 v_uv;

void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    v_uv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
