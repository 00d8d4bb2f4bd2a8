#version 440 core
// Second pass of the flow-based difference of Gaussians: the first pass's
// response (unit 0, x) is smoothed along the flow's stream line (unit 1) with
// G(sigma_m) and thresholded: 1 where it is positive, 1 + tanh(phi × H)
// below, so edges become dark strokes on white.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D response_image;
layout(binding = 1) uniform sampler2D flow_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float sigma_m;
uniform float phi;
uniform float cvsWidth;
uniform float cvsHeight;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    vec2 canvas = vec2(cvsWidth, cvsHeight);
    if (any(greaterThanEqual(p, ivec2(canvas))) || any(greaterThanEqual(p, imageSize(destination)))) return;
    vec2 size = vec2(textureSize(response_image, 0));
    vec2 flow_size = vec2(textureSize(flow_image, 0));
    float H = texelFetch(response_image, p, 0).x;
    float total = 1.0;
    if (sigma_m > 0.0) {
        int steps = min(int(ceil(2.0 * sigma_m)), 64);
        float k = -0.5 / (sigma_m * sigma_m);
        for (int direction = -1; direction <= 1; direction += 2) {
            vec2 x = vec2(p) + 0.5;
            vec2 previous = texelFetch(flow_image, p, 0).xy * float(direction);
            for (int i = 1; i <= steps; i++) {
                vec2 t = textureLod(flow_image, x / flow_size, 0.0).xy;
                if (dot(t, previous) < 0.0) t = -t;
                x += t;
                previous = t;
                if (any(lessThan(x, vec2(0.0))) || any(greaterThanEqual(x, canvas))) break;
                float w = exp(k * float(i * i));
                H += w * textureLod(response_image, x / size, 0.0).x;
                total += w;
            }
        }
    }
    H /= total;
    float edge = H > 0.0 ? 1.0 : 1.0 + tanh(phi * H);
    imageStore(destination, p, vec4(vec3(edge), 1.0));
}
