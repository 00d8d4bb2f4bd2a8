#version 450 core
// Solid corner pieces stay opaque over their inner half; faint middles fade
// from the centre line. Linear, premultiplied colour.
in vec4 v_color;
in float v_y;
flat in int v_solid;
out vec4 out_color;
void main() {
    float fade = v_solid == 1 ? max(0.0, 1.5 * abs(v_y) - 0.75) : abs(v_y);
    float a = v_color.a * (1.0 - fade);
    out_color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
}
