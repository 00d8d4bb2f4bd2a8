#version 440 core
// The vorticity (curl) of a velocity field by central differences, one-sided
// at the grid's faces; w holds its magnitude.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D velocity;
layout(binding = 0) writeonly uniform image3D vorticity;
// The same texture, read texel by texel through an image (cheaper than
// texel fetches on the software rasteriser).
layout(rgba16f, binding = 1) readonly uniform image3D velocity_texels;

vec3 v_at(ivec3 c, ivec3 size) { return imageLoad(velocity_texels, clamp(c, ivec3(0), size - 1)).xyz; }

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 size = textureSize(velocity, 0);
    if (any(greaterThanEqual(cell, size))) return;
    ivec3 lo = max(cell - 1, ivec3(0));
    ivec3 hi = min(cell + 1, size - 1);
    vec3 span = max(vec3(hi - lo), vec3(1.0));
    vec3 dx = (v_at(ivec3(hi.x, cell.y, cell.z), size) - v_at(ivec3(lo.x, cell.y, cell.z), size)) / span.x;
    vec3 dy = (v_at(ivec3(cell.x, hi.y, cell.z), size) - v_at(ivec3(cell.x, lo.y, cell.z), size)) / span.y;
    vec3 dz = (v_at(ivec3(cell.x, cell.y, hi.z), size) - v_at(ivec3(cell.x, cell.y, lo.z), size)) / span.z;
    vec3 curl = vec3(dy.z - dz.y, dz.x - dx.z, dx.y - dy.x);
    imageStore(vorticity, cell, vec4(curl, length(curl)));
}
