#version 450 core
// Rings fade from their centre lines. On the disc pass the view ray meets
// the three axis planes through the light; the pixel is kept where a
// crossing lies within the light's radius and not below the light.
in vec4 v_color;
in float v_y;
in vec3 v_world;
flat in int v_kind;
out vec4 out_color;

uniform vec3 cam_pos, cam_f;
uniform int use_ortho;
uniform vec3 light_pos;
uniform float light_r;

void main() {
    float a = v_color.a;
    if (v_kind == 1) {
        vec3 rd = use_ortho == 1 ? normalize(cam_f) : normalize(v_world - cam_pos);
        vec3 ro = use_ortho == 1 ? v_world - rd * 1e4 : cam_pos;
        bool keep = false;
        for (int k = 0; k < 3; k++) {
            if (abs(rd[k]) < 1e-9) continue;
            float t = (light_pos[k] - ro[k]) / rd[k];
            vec3 p = ro + rd * t;
            keep = keep || (t > 0.0 && distance(p, light_pos) < light_r && p.z >= light_pos.z - 0.001);
        }
        if (!keep) discard;
    } else {
        a *= 1.0 - abs(v_y);
    }
    if (a <= 0.0) discard;
    out_color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
}
