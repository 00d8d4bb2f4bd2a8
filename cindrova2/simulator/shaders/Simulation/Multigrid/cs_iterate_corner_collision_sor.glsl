#version 440 core
// One colour of a red-black successive over-relaxation sweep of the
// pressure equation; a sweep is the red pass followed by the black one.
// Each invocation owns a 2x2x2 block, whose four red and four black voxels
// it visits without branching apart from its neighbours: of the offsets
// in the block, the red ones are those whose bit count has the parity of
// the block's colour (collider_mask's colouring keeps every coupled pair
// apart, so a colour reads only the other one).
// The red pass relaxes the red voxels from the current solution into the
// next slot and copies the black ones beside them; the black pass then
// reads that slot and relaxes its black voxels in place, so weights up to
// 2 converge.
#define PRESSURE_WORKGROUP_RANGES
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D x_texture;
layout(binding = 1) uniform sampler3D b_texture;
layout(binding = 2) uniform usampler3D collision_texture;
layout(r16f, binding = 0) writeonly uniform image3D x_out;

uniform ivec3 size;
uniform float omega;
uniform bool u_red_pass;

// The offsets of even bit count; XOR (1, 0, 0) gives those of odd count.
const ivec3 EVEN_OFFSETS[4] = ivec3[4](ivec3(0, 0, 0), ivec3(1, 1, 0), ivec3(1, 0, 1), ivec3(0, 1, 1));

void main() {
    ivec3 id = ivec3(pressure_invocation());
    ivec3 origin = id * 2;
    // colour_bit(2m + o) = (m + o) mod 2: the block's red offsets have the
    // parity of m.x + m.y + m.z.
    int parity = (id.x + id.y + id.z) & 1;
    ivec3 to_red = ivec3(parity, 0, 0), to_black = ivec3(parity ^ 1, 0, 0);
    bool clear = pressure_workgroup_clear();
    for (int j = 0; j < 4; j++) {
        ivec3 red = origin + (EVEN_OFFSETS[j] ^ to_red);
        ivec3 black = origin + (EVEN_OFFSETS[j] ^ to_black);
        // One relaxation in the program text: the driver may run both sides
        // of a branch on the pass's colour.
        ivec3 cell = u_red_pass ? red : black;
        if (all(lessThan(cell, size)))
            imageStore(x_out, cell,
                       vec4(nearest_half(poisson_relaxed(x_texture, b_texture, collision_texture, cell, size, omega, clear))));
        if (u_red_pass && all(lessThan(black, size))) imageStore(x_out, black, texelFetch(x_texture, black, 0));
    }
}
