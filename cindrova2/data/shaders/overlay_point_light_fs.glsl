#version 450 core
// Line stripes fading from the centre line; the drop line is dashed along
// its height and the bulb circles beyond the horizon are dashed too.
in vec4 v_color;
in float v_y;
in vec3 v_world;
in vec3 v_model;
flat in int v_kind;
out vec4 out_color;

uniform vec3 cam_pos, cam_f;
uniform vec3 light_pos;
uniform float light_r;

void main() {
    float a = v_color.a * (1.0 - abs(v_y));
    vec3 to = light_pos - cam_pos;
    float d = max(length(to), 1e-9);
    if (v_kind == 1) {
        if ((int(v_world.z * 180.0 / d) & 1) != 0) a = 0.0;  // integer part, toward zero
    } else if (v_kind == 2) {
        vec3 u = to / d;
        float s = sqrt(max(d * d - light_r * light_r, 0.0));
        float h = s * light_r / d, z = light_r > 0.0 ? s * h / light_r : 0.0;
        float beyond = dot(v_world - cam_pos, z * u) - z * z;
        if (dot(u, cam_f) < 0.0) beyond = -beyond;
        if (beyond > 0.0) {
            vec3 p = v_model;
            float step_size = sqrt(d / max(light_r, 1e-9));
            float angle = (atan(p.y, p.x) + atan(p.z, p.x) + atan(p.z, p.y)) * 180.0 / 3.14159;
            a *= (abs(int(angle / step_size)) % 2) == 1 ? 0.5 : 0.0;
        }
    }
    if (a <= 0.0) discard;
    out_color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
}
