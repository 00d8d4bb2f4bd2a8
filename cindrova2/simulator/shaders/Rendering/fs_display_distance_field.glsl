#version 440 core
// Shows one slice of a signed distance volume (the distance in its last
// channel, in voxels): inside (negative) in `inside_color`, outside in
// `outside_color`, both darkening away from the surface, iso-lines every
// `line_spacing` voxels and the surface itself as a bright line.
in vec2 v_uv;
layout(location = 0) out vec4 out_color;

layout(binding = 0) uniform sampler3D distance_field;
uniform int axis = 2;               // the slice's normal: 0 x, 1 y, 2 z
uniform float slice = 0.5;          // its position along that axis, 0..1
uniform float line_spacing = 4.0;   // voxels between iso-lines
uniform vec3 inside_color = vec3(0.9, 0.45, 0.2);
uniform vec3 outside_color = vec3(0.25, 0.5, 0.9);

void main() {
    vec3 uvw = axis == 0 ? vec3(slice, v_uv) : (axis == 1 ? vec3(v_uv.x, slice, v_uv.y) : vec3(v_uv, slice));
    float d = textureLod(distance_field, uvw, 0.0).a;
    float width = max(fwidth(d), 1e-4);
    vec3 base = d < 0.0 ? inside_color : outside_color;
    base *= 1.0 / (1.0 + 0.05 * abs(d));
    float spacing = max(line_spacing, 1e-3);
    float to_line = abs(fract(d / spacing + 0.5) - 0.5) * spacing;
    base = mix(base, base * 0.6, 1.0 - smoothstep(0.0, width, to_line));
    base = mix(base, vec3(1.0), 1.0 - smoothstep(0.0, 1.5 * width, abs(d)));
    out_color = vec4(base, 1.0);
}
