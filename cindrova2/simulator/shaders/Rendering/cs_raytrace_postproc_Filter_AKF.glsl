#version 440 core
// Anisotropic Kuwahara filter: an ellipse aligned with the local flow (unit 1:
// tangent, angle, anisotropy) is split into eight sectors weighted by the
// sector masks (unit 2: sectors 0 to 3 in RGBA, the opposite four read at the
// mirrored offset). Each sector's mean counts by how flat the sector is, so
// regions become flat patches while edges stay in place.
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D source_image;
layout(binding = 1) uniform sampler2D flow_image;
layout(binding = 2) uniform sampler2D sector_masks;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

uniform float radius;
uniform float q;
uniform float alpha;
uniform float cvsWidth;
uniform float cvsHeight;

const int MAX_EXTENT = 32;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, ivec2(cvsWidth, cvsHeight))) || any(greaterThanEqual(p, imageSize(destination)))) return;
    ivec2 size = textureSize(source_image, 0);
    vec4 own = texelFetch(source_image, p, 0);
    vec4 flow = texelFetch(flow_image, p, 0);
    float r = max(radius, 0.5);
    float al = max(alpha, 1e-3);
    float A = clamp(flow.w, 0.0, 1.0);
    float a = r * clamp((al + A) / al, 0.1, 2.0);
    float b = r * clamp(al / (al + A), 0.1, 2.0);
    float phi = -flow.z;
    float cs = cos(phi), sn = sin(phi);
    mat2 R = mat2(cs, -sn, sn, cs);
    mat2 S = mat2(0.5 / a, 0.0, 0.0, 0.5 / b);
    mat2 SR = S * R;
    int max_x = min(int(sqrt(a * a * cs * cs + b * b * sn * sn)), MAX_EXTENT);
    int max_y = min(int(sqrt(a * a * sn * sn + b * b * cs * cs)), MAX_EXTENT);

    vec4 m[8];
    vec3 s[8];
    for (int k = 0; k < 8; k++) {
        m[k] = vec4(0.0);
        s[k] = vec3(0.0);
    }
    for (int j = -max_y; j <= max_y; j++) {
        for (int i = -max_x; i <= max_x; i++) {
            vec2 v = SR * vec2(i, j);
            if (dot(v, v) > 0.25) continue;
            vec3 c = texelFetch(source_image, clamp(p + ivec2(i, j), ivec2(0), size - 1), 0).rgb;
            vec4 w = texture(sector_masks, vec2(0.5) + v);
            vec4 w2 = texture(sector_masks, vec2(0.5) - v);
            for (int k = 0; k < 4; k++) {
                m[k] += vec4(c * w[k], w[k]);
                s[k] += c * c * w[k];
                m[k + 4] += vec4(c * w2[k], w2[k]);
                s[k + 4] += c * c * w2[k];
            }
        }
    }
    vec4 o = vec4(0.0);
    float best = 1e30;
    vec3 best_mean = own.rgb;
    for (int k = 0; k < 8; k++) {
        if (m[k].w <= 1e-6) continue;
        vec3 mean = m[k].rgb / m[k].w;
        vec3 var = abs(s[k] / m[k].w - mean * mean);
        float sigma2 = var.r + var.g + var.b;
        if (sigma2 < best) {
            best = sigma2;
            best_mean = mean;
        }
        float w = 1.0 / (1.0 + pow(255.0 * sigma2, 0.5 * max(q, 0.01)));
        o += vec4(mean * w, w);
    }
    vec3 result = o.w > 1e-20 ? o.rgb / o.w : best_mean;
    imageStore(destination, p, vec4(result, own.a));
}
