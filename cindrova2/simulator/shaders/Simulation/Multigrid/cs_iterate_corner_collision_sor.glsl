#version 440 core
// One colour of a red-black successive over-relaxation sweep of the
// pressure equation; a sweep is the red pass followed by the black one.
// Each invocation owns a 2x2x2 block, whose four red and four black voxels
// it visits without branching apart from its neighbours: of the offsets
// in the block, the red ones are those whose bit count has the parity of
// the block's colour (collider_mask's colouring keeps every coupled pair
// apart, so a colour reads only the other one).
// The red pass relaxes the red voxels from the current solution into the
// next slot; the black pass then relaxes the black voxels into that slot
// from the new red values there and their own values in the current
// solution (x_own_texture), so weights up to 2 converge. The colouring
// keeps coupled voxels apart only where every extent is even: the last
// voxel of an odd axis is coupled to the two before it, which differ in
// colour. There the red pass copies the black voxels and the last ones
// beside the red ones (u_copy_black), the black pass relaxes the black
// voxels in place in the next slot, and passes of their own relax the last
// voxels afterwards (u_last_pass, below).
//
// PRESSURE_COARSE_SOLVE 1: the variant that runs every sweep of a small
// level in one dispatch of one work group (see the end of the file).
#define PRESSURE_WORKGROUP_RANGES
#include "shaders/Common/collider_mask.glinc"

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D x_texture;
layout(binding = 1) uniform sampler3D b_texture;
layout(binding = 2) uniform usampler3D collision_texture;
layout(binding = 4) uniform sampler3D x_own_texture;
#ifndef PRESSURE_COARSE_SOLVE
#define PRESSURE_COARSE_SOLVE 0
#endif
#if PRESSURE_COARSE_SOLVE
// The one-group solve keeps its solution here (see the end of the file).
layout(r16f, binding = 0) coherent uniform image3D x_out;
#else
layout(r16f, binding = 0) writeonly uniform image3D x_out;
#endif

uniform ivec3 size;
uniform float omega;
uniform bool u_red_pass;
uniform bool u_copy_black;
// 0 for the red and black passes; else the odd axes (bits 0 to 2) of a pass
// over the voxels that are last on exactly those axes, in place in the next
// slot, one colour (u_red_pass) of their other axes' colour bits at a time:
// coupled voxels of such a pass differ on one of those axes. The pass is
// dispatched over one voxel along its axes and the whole extent along the
// others.
uniform int u_last_pass;

#if !PRESSURE_COARSE_SOLVE

// The offsets of even bit count; XOR (1, 0, 0) gives those of odd count.
const ivec3 EVEN_OFFSETS[4] = ivec3[4](ivec3(0, 0, 0), ivec3(1, 1, 0), ivec3(1, 0, 1), ivec3(0, 1, 1));

// The general program runs the last voxels' passes too: loops, not
// branches, choose the kind of pass (the rasteriser skips a loop that no
// lane enters); the variants run only the red and black passes, whose loop
// the compiler unrolls.
#if PRESSURE_INTERIOR || PRESSURE_CLEAR
#define RED_BLACK_OFFSETS 4
#else
#define RED_BLACK_OFFSETS (u_last_pass == 0 ? 4 : 0)
#endif

// The odd axes (bits 0 to 2) on which `cell` is the last voxel.
int last_axes(ivec3 cell) {
    ivec3 last = ivec3(equal(cell, size - 1)) * (size & 1);
    return last.x | last.y << 1 | last.z << 2;
}

void main() {
    ivec3 id = ivec3(pressure_invocation());
    ivec3 origin = id * 2;
    // colour_bit(2m + o) = (m + o) mod 2: the block's red offsets have the
    // parity of m.x + m.y + m.z.
    int parity = (id.x + id.y + id.z) & 1;
    ivec3 to_red = ivec3(parity, 0, 0), to_black = ivec3(parity ^ 1, 0, 0);
    bool clear = pressure_workgroup_clear();
    for (int j = 0; j < RED_BLACK_OFFSETS; j++) {
        ivec3 red = origin + (EVEN_OFFSETS[j] ^ to_red);
        ivec3 black = origin + (EVEN_OFFSETS[j] ^ to_black);
        // One relaxation in the program text: the driver may run both sides
        // of a branch on the pass's colour.
        ivec3 cell = u_red_pass ? red : black;
        float value = nearest_half(
            poisson_relaxed(x_texture, x_own_texture, b_texture, collision_texture, cell, size, omega, clear));
        bool store = all(lessThan(cell, size));
#if !PRESSURE_INTERIOR && !defined(PRESSURE_WHOLE_GRID)
        // (The interior variant and the clear one over a whole level of whole
        // work groups run only where every extent is even.) The last voxels
        // are copied by the red pass and left alone by the black one.
        if (last_axes(cell) != 0) {
            value = texelFetch(x_texture, cell, 0).r;
            store = store && u_red_pass;
        }
        if (u_red_pass && u_copy_black && all(lessThan(black, size)))
            imageStore(x_out, black, texelFetch(x_texture, black, 0));
#endif
        if (store) imageStore(x_out, cell, vec4(value));
    }
#if !PRESSURE_INTERIOR && !PRESSURE_CLEAR
    for (int j = 0; j < (u_last_pass != 0 ? 1 : 0); j++) {
        ivec3 cell = id;
        int colour = 0;
        for (int a = 0; a < 3; a++) {
            if ((u_last_pass & (1 << a)) != 0) cell[a] = cell[a] == 0 ? size[a] - 1 : size[a];
            else colour += colour_bit(cell[a]);
        }
        if (all(lessThan(cell, size)) && last_axes(cell) == u_last_pass && ((colour & 1) == 0) == u_red_pass)
            imageStore(x_out, cell,
                       vec4(nearest_half(poisson_relaxed(x_texture, x_own_texture, b_texture, collision_texture, cell,
                                                         size, omega, false))));
    }
#endif
}
#else
// All `u_sweeps` sweeps of a level of at most 1024 * COARSE_PAIRS voxels
// (an even size.x) in one work group: the solution lives in the chain's
// next slot, which the group alone reads and writes, each invocation keeps
// the equations of its voxels in registers, and a barrier ends every colour
// (or, with u_jacobi, every weighted Jacobi sweep, each voxel from the
// previous solution). An invocation owns COARSE_PAIRS pairs of voxels
// (x, y, z) and (x ^ 1, y, z), pair gl_LocalInvocationIndex + 512 j in
// x-fastest order over (size.x / 2, size.y, size.z): the colour bits of x
// and x ^ 1 differ, so each pair holds one red voxel and one black one, and
// a colour's pass relaxes one voxel of every pair with no lane idle. The
// arithmetic is the sweeps' own, rounded to half floats after every
// relaxation as the level's texture is (so the half-float image holds every
// value exactly). The solution is read through the image rather than
// shared memory: on the rasteriser a read from shared memory is a loop
// over the lanes, an image load one gather.
uniform int u_sweeps;
uniform bool u_jacobi;

// One voxel's equation: the weights of the twelve terms of its row, which
// of them count, its diagonal and right-hand side. Every relaxation reads
// the same twelve places whichever kind of voxel it is (both sides of a
// branch on the kind would run).
struct Coarse_Voxel {
    ivec3 cell;
    bool inside;
    uint counts;
    float w[PRESSURE_STENCIL - 1];
    float diag;
    float b;
};

// The terms sum, in the stencil's order, to the sweeps' off-diagonal part
// bit for bit. A term that does not count is weight +0 times +0, as the
// sweeps add +0 there. In open fluid the sweeps add the six voxels two
// apart and scale the sum by 1/4: the terms are those voxels times 1/4
// (exact, the values being half floats) and -0 for the six others, which
// leaves any sum, -0 included, as it is.
Coarse_Voxel coarse_voxel(ivec3 cell, bool inside) {
    Coarse_Voxel v;
    v.cell = cell;
    v.inside = inside;
    uint c[PRESSURE_STENCIL];
    gather_collision(collision_texture, cell, size, c);
    bool open = stencil_all_open(c);
    float w[PRESSURE_STENCIL];
    pressure_stencil(c, w);
    const float negative_zero = uintBitsToFloat(0x80000000u);
    v.counts = 0u;
    for (int axis = 0; axis < 3; axis++)
        for (int k = 0; k < 4; k++) {
            int i = 4 * axis + k;
            ivec3 n = stencil_cell(cell, axis, k < 2 ? k - 2 : k - 1);
            bool counts = open ? k == 0 || k == 3 : grid_inside(n, size) && w[i + 1] != 0.0;
            v.counts |= counts ? 1u << i : 0u;
            v.w[i] = counts ? (open ? 0.25 : w[i + 1]) : (open ? negative_zero : 0.0);
        }
    v.diag = open ? -1.5 : w[0];
    v.b = texelFetch(b_texture, cell, 0).r;
    return v;
}

// Term i of the row, the solution at cell + offset (which may lie beyond
// the level when the term does not count).
float coarse_term(Coarse_Voxel v, int i, ivec3 offset) {
    float x = imageLoad(x_out, v.cell + offset).r;
    return v.w[i] * ((v.counts & (1u << i)) != 0u ? x : 0.0);
}

// poisson_relaxed, reading the solution from the image.
float coarse_relaxed(Coarse_Voxel v) {
    // (Products and sums apart, as the sweeps round them.)
    precise float off = coarse_term(v, 0, ivec3(-2, 0, 0)) + coarse_term(v, 1, ivec3(-1, 0, 0)) +
                        coarse_term(v, 2, ivec3(1, 0, 0)) + coarse_term(v, 3, ivec3(2, 0, 0)) +
                        coarse_term(v, 4, ivec3(0, -2, 0)) + coarse_term(v, 5, ivec3(0, -1, 0)) +
                        coarse_term(v, 6, ivec3(0, 1, 0)) + coarse_term(v, 7, ivec3(0, 2, 0)) +
                        coarse_term(v, 8, ivec3(0, 0, -2)) + coarse_term(v, 9, ivec3(0, 0, -1)) +
                        coarse_term(v, 10, ivec3(0, 0, 1)) + coarse_term(v, 11, ivec3(0, 0, 2));
    if (v.diag == 0.0) return 0.0;
    float current = imageLoad(x_out, v.cell).r;
    float target = (v.b - off) / v.diag;
    return current + omega * (target - current);
}

void coarse_store(Coarse_Voxel v, float value) {
    if (v.inside) imageStore(x_out, v.cell, vec4(value));
}

// Every write of the group seen by all its invocations.
void coarse_barrier() {
    memoryBarrierImage();
    barrier();
}

void main() {
    int pairs = (size.x / 2) * size.y * size.z;
    Coarse_Voxel red[COARSE_PAIRS], black[COARSE_PAIRS];
    for (int j = 0; j < COARSE_PAIRS; j++) {
        int p = int(gl_LocalInvocationIndex) + 512 * j;
        bool inside = p < pairs;
        int q = inside ? p : 0;
        int half_x = size.x / 2;
        ivec3 even = ivec3(2 * (q % half_x), (q / half_x) % size.y, q / (half_x * size.y));
        ivec3 odd = even + ivec3(1, 0, 0);
        bool even_red = pressure_red(even);
        red[j] = coarse_voxel(even_red ? even : odd, inside);
        black[j] = coarse_voxel(even_red ? odd : even, inside);
        coarse_store(red[j], texelFetch(x_texture, red[j].cell, 0).r);
        coarse_store(black[j], texelFetch(x_texture, black[j].cell, 0).r);
    }
    coarse_barrier();
    for (int sweep = 0; sweep < u_sweeps; sweep++) {
        if (u_jacobi) {
            float next_red[COARSE_PAIRS], next_black[COARSE_PAIRS];
            for (int j = 0; j < COARSE_PAIRS; j++) {
                next_red[j] = nearest_half(coarse_relaxed(red[j]));
                next_black[j] = nearest_half(coarse_relaxed(black[j]));
            }
            coarse_barrier();
            for (int j = 0; j < COARSE_PAIRS; j++) {
                coarse_store(red[j], next_red[j]);
                coarse_store(black[j], next_black[j]);
            }
        } else {
            // A colour reads only the other one: each relaxes in place.
            for (int j = 0; j < COARSE_PAIRS; j++) coarse_store(red[j], nearest_half(coarse_relaxed(red[j])));
            coarse_barrier();
            for (int j = 0; j < COARSE_PAIRS; j++) coarse_store(black[j], nearest_half(coarse_relaxed(black[j])));
        }
        coarse_barrier();
    }
}
#endif
