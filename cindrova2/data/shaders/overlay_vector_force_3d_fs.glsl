#version 450 core
// Arrow lines fade from their centre lines; those behind the scene's
// geometry (the distance image) are not drawn.
in vec4 v_color;
in float v_y;
in float v_distance;
flat in int v_kind;
out vec4 out_color;
layout (binding = 0) uniform sampler2D distance_texture;
uniform vec2 res;
uniform int has_distance;
void main() {
    if (has_distance != 0) {
        ivec2 texel = ivec2(gl_FragCoord.xy * min(res, vec2(1920.0, 1080.0)) / res);
        if (v_distance > texelFetch(distance_texture, texel, 0).w) discard;
    }
    float a = v_color.a * (1.0 - abs(v_y));
    if (a <= 0.0) discard;
    out_color = vec4(pow(v_color.rgb, vec3(2.2)) * a, a);
}
