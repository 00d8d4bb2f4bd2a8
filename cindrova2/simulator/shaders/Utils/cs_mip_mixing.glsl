#version 440 core
// The scattering light of the first mip level: the blurred levels 0 to 3
// summed at the cell's position (each coarser level spreads the light
// further); the density is the first level's.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D level0;
layout(binding = 1) uniform sampler3D level1;
layout(binding = 2) uniform sampler3D level2;
layout(binding = 3) uniform sampler3D level3;
layout(binding = 0, rgba16f) writeonly uniform image3D destination;

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    ivec3 size = imageSize(destination);
    if (any(greaterThanEqual(cell, size))) return;
    vec3 uvw = (vec3(cell) + 0.5) / vec3(size);
    vec4 l0 = texelFetch(level0, cell, 0);
    vec3 light = 0.25 * (l0.rgb + textureLod(level1, uvw, 0.0).rgb + textureLod(level2, uvw, 0.0).rgb +
                         textureLod(level3, uvw, 0.0).rgb);
    imageStore(destination, cell, vec4(light, l0.a));
}
