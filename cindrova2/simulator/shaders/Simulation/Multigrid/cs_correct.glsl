#version 440 core
// Adds this projection iteration's pressure to the running total (in place).
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D total_texture;
layout(binding = 1) uniform sampler3D pressure_texture;
layout(r16f, binding = 0) writeonly uniform image3D total_out;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, imageSize(total_out)))) return;
    imageStore(total_out, cell, vec4(texelFetch(total_texture, cell, 0).r + texelFetch(pressure_texture, cell, 0).r));
}
