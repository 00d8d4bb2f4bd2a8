#version 450 core
// Lines fade from their centre lines; hovered axis lines are dashed; the
// slice plane is a dark veil.
in vec4 v_color;
in float v_y;
in vec3 v_model;
flat in int v_kind;
out vec4 out_color;
uniform float manip_scale;
void main() {
    float a = v_color.a;
    if (v_kind != 1) a *= 1.0 - abs(v_y);
    if (v_kind == 2 && (int(floor(20.0 * manip_scale * length(v_model))) & 1) != 0) a = 0.0;
    if (a <= 0.0) discard;
    out_color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
}
