#version 450 core
// Linear, premultiplied colour. The ball is shaded by how near the view ray
// passes its centre; the swept sector darkens with every full turn.
in vec4 v_color;
in float v_y;
in vec3 v_world;
in vec2 v_local;
flat in int v_kind;
flat in int v_horizon;
out vec4 out_color;

uniform vec3 cam_pos, cam_f;
uniform int cam_ortho;
uniform int arc_mode;
uniform float angle_start, angle_end;
uniform vec3 light_pos;
uniform float light_r;

const float TAU = 6.28318530718;

void main() {
    vec4 color = v_color;
    float a = color.a;
    float radius = light_r / 1.15;
    if (v_kind == 1) {
        a *= 0.9 * smoothstep(1.0, 0.0, abs(v_y));
    } else if (v_kind == 2) {
        // Ring points behind the ball's horizon are hidden while idle.
        if (v_horizon == 1 && dot(v_world - light_pos, cam_pos - light_pos) < radius * radius * 0.999) discard;
        float y2 = v_y * v_y;
        a *= 1.0 - y2 * y2;
    } else if (v_kind == 3) {
        vec3 dir = cam_ortho == 1 ? normalize(cam_f) : normalize(v_world - cam_pos);
        float d = length(cross(light_pos - v_world, dir));
        if (d > radius) discard;
        a *= smoothstep(radius, radius * 0.99, d);
        color.rgb += 0.15 * (1.0 - d / radius);
    } else if (v_kind == 4) {
        float r = length(v_local);
        if (r > 1.0 || arc_mode != 1) discard;
        float sweep = angle_end - angle_start;
        float turns = floor(abs(sweep) / TAU);
        float rest = abs(sweep) - turns * TAU;
        float t = mod((atan(v_local.y, v_local.x) - angle_start) * (sweep < 0.0 ? -1.0 : 1.0), TAU);
        a = t <= rest ? 1.0 - pow(0.5, turns + 1.0) : 1.0 - pow(0.5, turns);
        a *= color.a;
        if (a <= 0.0) discard;
    }
    out_color = vec4(pow(color.rgb, vec3(2.2)) * a, a);
}
