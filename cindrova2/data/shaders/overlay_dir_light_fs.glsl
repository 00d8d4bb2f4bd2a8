#version 450 core
// Line stripes fading from the centre line; the look-at line is dashed along
// the screen.
in vec4 v_color;
in float v_y;
in float v_dash;
flat in int v_kind;
out vec4 out_color;
void main() {
    float a = v_color.a * (1.0 - abs(v_y));
    if (v_kind == 1 && (int(floor(v_dash)) & 1) != 0) a = 0.0;
    if (a <= 0.0) discard;
    out_color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
}
