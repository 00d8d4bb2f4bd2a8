#version 450 core
// The point light gizmo: its mesh records placed by PVM and its line
// records as screen-space stripes of the segments they name.
layout (std430, binding = 0) buffer Vertices { vec4 vertices[]; };
layout (std430, binding = 1) buffer Line_Vertices { vec4 line_vertices[]; };
uniform mat4 PVM;
uniform vec4 color;
uniform vec2 res;
uniform int line_bit;
const float STRIPE_ALONG[6] = float[](0.0, 1.0, 0.0, 1.0, 1.0, 0.0);
const float STRIPE_ACROSS[6] = float[](-1.0, -1.0, 1.0, -1.0, 1.0, 1.0);
out vec4 v_color;
out float v_y;
void main() {
    vec4 record = vertices[gl_VertexID];
    int mode = floatBitsToInt(record.w);
    v_color = color;
    v_y = 0.0;
    if (line_bit != 0 && (mode & line_bit) != 0) {
        int index = floatBitsToInt(record.z) & 0xffff;
        vec4 a = PVM * vec4(line_vertices[index].xyz, 1.0), b = PVM * vec4(line_vertices[index + 1].xyz, 1.0);
        int corner = gl_VertexID % 6;
        vec3 na = a.xyz / a.w, nb = b.xyz / b.w;
        vec2 d = (nb.xy - na.xy) * vec2(res.x / res.y, 1.0);
        if (dot(d, d) < 1e-14) d = vec2(1.0, 0.0);
        v_y = STRIPE_ACROSS[corner];
        vec2 n = normalize(vec2(-d.y, d.x)) * v_y * 2.0 / res.y;
        n.x *= res.y / res.x;
        vec3 p = mix(na, nb, STRIPE_ALONG[corner]);
        v_color *= unpackUnorm4x8(floatBitsToUint(line_vertices[index].w));
        gl_Position = vec4(p.xy + n, p.z, 1.0);
        return;
    }
    gl_Position = PVM * vec4(record.xyz, 1.0);
}
