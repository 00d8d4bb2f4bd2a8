#version 440 core
// The six-point lighting image from three images of the volume, each lit by
// one light direction (units 0, 1, 2): red, green and blue hold the
// brightness under the first, second and third direction (up, left, right or
// down, back, front); alpha is the coverage.
//
// The four settings are adjustments around a neutral 0, so that the default
// image is the brightness as rendered: exposure in stops (-1 to 1: the
// brightness times 2^exposure), gamma in powers of two (-1 to 1: the curve
// v^(1 / 2^gamma)), blacks and whites in tenths of the range (-5 to 5: the
// black point at blacks / 10, the white point at 1 + whites / 10; the
// brightness between the two is stretched over [0, 1]).
#include "shaders/Common/math.glinc"

layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D direction0;
layout(binding = 1) uniform sampler2D direction1;
layout(binding = 2) uniform sampler2D direction2;
layout(binding = 0) writeonly uniform image2D destination;   // any float format: the export and preview targets differ

uniform float six_points_exposure;
uniform float six_points_gamma;
uniform float six_points_blacks;
uniform float six_points_whites;

float brightness(vec4 c) {
    // The images are premultiplied: the brightness of the covered part.
    float lit = c.a > 0.0 ? luminance(max(c.rgb, vec3(0.0))) / c.a : 0.0;
    float v = lit * exp2(six_points_exposure);
    float black = 0.1 * six_points_blacks;
    float white = 1.0 + 0.1 * six_points_whites;
    float range = white - black;
    v = range > 1e-6 ? (v - black) / range : step(black, v);
    return pow(saturate(v), exp2(-six_points_gamma));
}

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination))) || any(greaterThanEqual(p, textureSize(direction0, 0))))
        return;
    vec4 a = texelFetch(direction0, p, 0);
    vec4 b = texelFetch(direction1, p, 0);
    vec4 c = texelFetch(direction2, p, 0);
    float alpha = saturate(max(a.a, max(b.a, c.a)));
    imageStore(destination, p, vec4(brightness(a), brightness(b), brightness(c), alpha));
}
