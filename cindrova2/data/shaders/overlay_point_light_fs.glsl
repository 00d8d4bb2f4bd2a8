#version 450 core
// Linear, premultiplied colour; line stripes fade towards their edges.
in vec4 v_color;
in float v_y;
out vec4 out_color;
void main() {
    float a = v_color.a * (1.0 - abs(v_y));
    out_color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
}
