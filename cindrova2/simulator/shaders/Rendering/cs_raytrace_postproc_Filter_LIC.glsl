#version 440 core
// Line integral convolution: the colour is averaged with Gaussian weights
// ("sigma", pixels) along the stream line of the flow map (unit 1, tangent in
// xy) through the pixel, traced one pixel at a time in both directions. The
// result is smeared along the flow and kept sharp across it.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 1) uniform sampler2D flow_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float sigma;
uniform float cvsWidth;
uniform float cvsHeight;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec2 canvas = vec2(cvsWidth, cvsHeight);
    if (any(greaterThanEqual(p, ivec2(canvas))) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec2 tex_size = vec2(textureSize(source_image, 0));
    vec2 flow_size = vec2(textureSize(flow_image, 0));
    vec4 own = texelFetch(source_image, p, 0);
    if (sigma <= 0.0) {
        imageStore(destination, p, own);
        return;
    }
    int steps = min(int(ceil(2.0 * sigma)), 64);
    float k = -0.5 / (sigma * sigma);
    vec3 sum = own.rgb;
    float total = 1.0;
    for (int direction = -1; direction <= 1; direction += 2) {
        vec2 x = vec2(p) + 0.5;
        vec2 previous = texelFetch(flow_image, p, 0).xy * float(direction);
        for (int i = 1; i <= steps; i++) {
            vec2 t = textureLod(flow_image, x / flow_size, 0.0).xy;
            // Tangents have no sign: keep following the same way.
            if (dot(t, previous) < 0.0) t = -t;
            x += t;
            previous = t;
            if (any(lessThan(x, vec2(0.0))) || any(greaterThanEqual(x, canvas))) break;
            float w = exp(k * float(i * i));
            sum += w * textureLod(source_image, x / tex_size, 0.0).rgb;
            total += w;
        }
    }
    imageStore(destination, p, vec4(sum / total, own.a));
}
