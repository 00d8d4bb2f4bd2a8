#version 440 core
// A normal map from six images of the volume, each lit by one light (units 0
// to 5: the light lies along +right, -right, +up, -up, +forward, -forward
// of the camera, seen from the volume). Photometric stereo: the normal's x is
// the brightness under the light from the right minus that from the left, y
// up minus down, and z the light from the camera's side minus the light from
// beyond the volume. "normal_intensity" scales
// x and y; "normal_normalize" makes the vector unit length. Encoded as
// 0.5 + 0.5 n, alpha the coverage; uncovered pixels hold the flat normal.
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D lit_right;
layout(binding = 1) uniform sampler2D lit_left;
layout(binding = 2) uniform sampler2D lit_up;
layout(binding = 3) uniform sampler2D lit_down;
layout(binding = 4) uniform sampler2D lit_beyond;
layout(binding = 5) uniform sampler2D lit_facing;
layout(binding = 0) writeonly uniform image2D destination;   // any float format: the export and preview targets differ

uniform float normal_intensity;
uniform bool normal_normalize;

float brightness(sampler2D image, ivec2 p, out float alpha) {
    vec4 c = texelFetch(image, p, 0);
    alpha = saturate(c.a);
    return c.a > 0.0 ? luminance(max(c.rgb, vec3(0.0))) / c.a : 0.0;
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination))) || any(greaterThanEqual(p, textureSize(lit_right, 0))))
        return;
    float a0, a1, a2, a3, a4, a5;
    float r = brightness(lit_right, p, a0), l = brightness(lit_left, p, a1);
    float u = brightness(lit_up, p, a2), d = brightness(lit_down, p, a3);
    float away = brightness(lit_beyond, p, a4), toward = brightness(lit_facing, p, a5);
    float alpha = max(max(a0, a1), max(max(a2, a3), max(a4, a5)));
    vec3 n = vec3((r - l) * normal_intensity, (u - d) * normal_intensity, toward - away);
    if (alpha <= 0.0) n = vec3(0.0, 0.0, 1.0);
    if (normal_normalize) n = length(n) > 1e-6 ? normalize(n) : vec3(0.0, 0.0, 1.0);
    imageStore(destination, p, vec4(0.5 + 0.5 * n, alpha));
}
