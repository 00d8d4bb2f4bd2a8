#version 450 core
// Linear, premultiplied colour; stripes fade towards their edges.
in vec4 v_color;
in float v_y;
flat in int v_kind;
out vec4 out_color;
void main() {
    float a = v_color.a;
    if (v_kind == 1) a *= 0.9 * smoothstep(1.0, 0.0, abs(v_y));
    else if (v_kind == 2) a *= 1.0 - abs(v_y);
    out_color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
}
