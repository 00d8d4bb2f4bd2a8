#version 450 core
// Solid arrows lit from the camera; those behind the scene's geometry (the
// distance image) are not drawn.
in vec4 v_color;
in vec3 v_normal;
in float v_distance;
out vec4 out_color;
layout (binding = 0) uniform sampler2D distance_texture;
uniform vec2 res;
uniform int has_distance;
uniform vec3 cam_f;
void main() {
    if (has_distance != 0) {
        ivec2 texel = ivec2(gl_FragCoord.xy * min(res, vec2(1920.0, 1080.0)) / res);
        if (v_distance > texelFetch(distance_texture, texel, 0).w) discard;
    }
    vec3 c = v_color.rgb * max(0.6, dot(normalize(v_normal), -cam_f));
    out_color = vec4(pow(c, vec3(2.2)), 1.0);
}
