#version 450 core
// Mode 0 a dot with a dark rim, 1 a sun, 2 a larger dot, 3 a big
// transparent dot; linear, premultiplied colour.
in vec2 v_uv;
out vec4 out_color;
uniform int mode;
uniform vec4 color;
void main() {
    float r = length(v_uv);
    vec3 c = color.rgb;
    float a = color.a;
    if (mode == 0) {
        a *= smoothstep(1.0, 0.0, (r - 0.9) * 15.0);
        c *= 0.56 + 0.44 * smoothstep(1.0, 0.0, (r - 0.52) * 15.0);
    } else if (mode == 1) {
        float disc = smoothstep(1.0, 0.0, (r - 0.3) * 30.0);
        float angle = atan(v_uv.y, v_uv.x) * 8.0 / 6.28318530718;
        float ray = step(abs(fract(angle) - 0.5), 0.12) * step(0.45, r) * step(r, 0.8);
        a *= max(disc, ray);
    } else if (mode == 2) {
        a *= smoothstep(1.0, 0.0, (r - 0.95) * 15.0);
    } else {
        a *= 0.7 * smoothstep(1.0, 0.0, (r - 0.9) * 50.0);
        c *= 0.8;
    }
    out_color = vec4(pow(c, vec3(2.2)) * a, a);
}
