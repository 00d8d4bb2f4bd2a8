#version 440 core
// The flow map of a smoothed structure tensor (E, F, G): the unit vector
// along the edges (the eigenvector of the smaller eigenvalue), its angle and
// the anisotropy (λ1 − λ2) / (λ1 + λ2). Stored as (t.x, t.y, angle, A).
layout(local_size_x = 16, local_size_y = 16, local_size_z = 1) in;

layout(binding = 0) uniform sampler2D tensor_image;
layout(binding = 0, rgba32f) writeonly uniform image2D destination;

void main() {
    ivec2 p = ivec2(gl_GlobalInvocationID.xy);
    if (any(greaterThanEqual(p, imageSize(destination)))) return;
    vec3 g = texelFetch(tensor_image, min(p, textureSize(tensor_image, 0) - 1), 0).xyz;
    float E = g.x, F = g.y, G = g.z;
    float root = sqrt(max((E - G) * (E - G) + 4.0 * F * F, 0.0));
    float lambda1 = 0.5 * (E + G + root);
    float lambda2 = 0.5 * (E + G - root);
    vec2 v = vec2(lambda1 - E, -F);
    // Without a dominant direction: the major eigenvector is x, the flow runs along y.
    vec2 t = dot(v, v) > 1e-20 ? normalize(v) : vec2(0.0, 1.0);
    float sum = lambda1 + lambda2;
    float A = sum > 1e-20 ? (lambda1 - lambda2) / sum : 0.0;
    imageStore(destination, p, vec4(t, atan(t.y, t.x), A));
}
