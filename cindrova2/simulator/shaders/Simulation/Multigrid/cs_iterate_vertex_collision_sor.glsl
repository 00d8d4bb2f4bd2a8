#version 440 core
// One colour of an eight-colour Gauss-Seidel sweep, in place: the voxels
// whose colour bits equal pass_offset (collider_mask) are never coupled by
// the stencil, and each reads the colours relaxed before it. The last voxel
// of an odd axis is coupled to the two before it, which differ in colour:
// it takes a colour of its own, 2 (a pass_offset of 2 on that axis), whose
// passes run over that last layer.
#define PRESSURE_WORKGROUP_RANGES
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D x_texture;
layout(binding = 1) uniform sampler3D b_texture;
layout(binding = 2) uniform usampler3D collision_texture;
layout(r16f, binding = 0) writeonly uniform image3D x_out;

uniform ivec3 size;
uniform ivec3 pass_offset;
uniform float omega;

// The coordinate of colour `bit` that invocation `id` relaxes on an axis
// of `extent` voxels (the extent itself where there is none).
int vertex_coordinate(int id, int bit, int extent) {
    if (bit == 2) return id == 0 ? extent - 1 : extent;
    int c = colour_coordinate(id, bit);
    return (extent & 1) != 0 && c == extent - 1 ? extent : c;
}

void main() {
    ivec3 id = ivec3(gl_GlobalInvocationID);
    ivec3 cell = ivec3(vertex_coordinate(id.x, pass_offset.x, size.x), vertex_coordinate(id.y, pass_offset.y, size.y),
                       vertex_coordinate(id.z, pass_offset.z, size.z));
    if (any(greaterThanEqual(cell, size))) return;
    bool clear = pressure_workgroup_clear();
    imageStore(x_out, cell,
               vec4(nearest_half(poisson_relaxed(x_texture, b_texture, collision_texture, cell, size, omega, clear))));
}
