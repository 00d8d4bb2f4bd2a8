#version 440 core
// One level of the render mips from the level above: the mean of each
// 2 x 2 x 2 block (cells outside the source are left out). From the first
// level (density_apart) the alpha is the mean of the smoke density kept
// apart on unit 1, without the shapes and particles that the first level's
// alpha holds as well.
//
// With skip_pass above 0 the program makes the skip map instead, one cell
// per block of 4 x 4 x 4 voxels (the last ones cut by the volume's edge):
// red for the smoke, green for the shadow-casting shapes and particles,
// blue for what the ray-march's occupancy marks, the Chebyshev distance in
// blocks from the block to the nearest block that holds any of it (at
// most 31).
//   1  the blocks that hold anything: the smoke where the volume on unit 0
//      has a density above zero (the shadows take none below it); the
//      shapes where a texel of the first mip (unit 2) centred in the block
//      holds more occlusion than the density kept apart (unit 1); the
//      occupancy where one of the half-resolution cells of unit 3 in the
//      block, or one beyond it (the march finds a position's cell by
//      rounding), holds anything. 0 there, 31 elsewhere. Without
//      shapes_occlude the green is 31 throughout; the blue is 0 throughout
//      unless the occupancy has half the grid's size.
//   2, 3, 4  the distance along x, y and then z from the map on unit 0:
//      the least max(|o|, map at o blocks away) within 31 blocks, which
//      after the three passes is the Chebyshev distance capped at 31.
// Compiled with SKIP_CHAIN 1, one work group runs the passes 2, 3 and 4 over a
// map of at most SKIP_CHAIN_CELLS cells in shared memory, from the map on
// unit 0 into the destination, with the same distances. Compiled with
// SKIP_SLICES 1 as well, the first pass over a map of at most 8 x 8 blocks
// across (whose slices along z each work group holds whole) runs the
// passes 2 and 3 over its slices in shared memory before it stores, and
// the chain then runs the pass 4 alone.
//
// A program given SKIP_PASS (and, for the mean, MIP_DENSITY_APART; for the
// first skip pass, SKIP_SHAPES for shapes_occlude) holds the code of that
// pass alone: a branch on a uniform costs both of its sides.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D source;
layout(binding = 1) uniform sampler3D density;
layout(binding = 2) uniform sampler3D first_mip;
layout(binding = 3) uniform sampler3D occupancy;
uniform bool density_apart;
uniform int skip_pass;
uniform bool shapes_occlude;
layout(binding = 0, rgba16f) writeonly uniform image3D destination;

#ifdef SKIP_PASS
#define PASS SKIP_PASS
#else
#define PASS skip_pass
#endif
#ifdef SKIP_SHAPES
#define SHAPES_OCCLUDE (SKIP_SHAPES != 0)
#else
#define SHAPES_OCCLUDE shapes_occlude
#endif
#ifdef MIP_DENSITY_APART
#define DENSITY_APART (MIP_DENSITY_APART != 0)
#else
#define DENSITY_APART density_apart
#endif

const int SKIP_BLOCK = 4;
const float SKIP_FAR = 31.0;

// Whether a voxel of the block at `block` holds smoke.
bool block_holds_smoke(ivec3 block) {
    ivec3 size = textureSize(source, 0);
    ivec3 lo = block * SKIP_BLOCK;
    ivec3 hi = min(lo + SKIP_BLOCK, size);
    for (int z = lo.z; z < hi.z; z++)
        for (int y = lo.y; y < hi.y; y++)
            for (int x = lo.x; x < hi.x; x++)
                if (texelFetch(source, ivec3(x, y, z), 0).r > 0.0) return true;
    return false;
}

// Whether a texel of the first mip whose centre, in voxels as the
// lighting samples it, lies in the block holds shapes' or particles'
// occlusion.
bool block_holds_shapes(ivec3 block) {
    vec3 voxels = vec3(textureSize(source, 0));
    ivec3 texels = textureSize(first_mip, 0);
    vec3 span = voxels / vec3(max(texels, ivec3(1)));
    // The texels whose centres lie in the block, and one more at either
    // end against the rounding; the holder test picks the block's own.
    vec3 lo = vec3(block * SKIP_BLOCK);
    ivec3 first = max(ivec3(floor(lo / span - 0.5)), ivec3(0));
    ivec3 last = min(ivec3(ceil((lo + float(SKIP_BLOCK)) / span - 0.5)), texels - 1);
    // A texel's holder along an axis depends on its index along that axis
    // alone, so the block's own texels are a range per axis, found before
    // any texel is read (the block's own 2 of 4 candidates a side at a mip
    // of half the grid: 8 texels read where 64 were).
    ivec3 own_first = last + 1, own_last = first - 1;
    int candidates = max(max(last.x - first.x, last.y - first.y), last.z - first.z);
    for (int t = 0; t <= candidates; t++) {
        ivec3 j = min(first + t, last);
        ivec3 holder = ivec3(floor((vec3(j) + 0.5) * span / float(SKIP_BLOCK)));
        for (int a = 0; a < 3; a++)
            if (holder[a] == block[a]) {
                own_first[a] = min(own_first[a], j[a]);
                own_last[a] = max(own_last[a], j[a]);
            }
    }
    for (int z = own_first.z; z <= own_last.z; z++)
        for (int y = own_first.y; y <= own_last.y; y++)
            for (int x = own_first.x; x <= own_last.x; x++) {
                ivec3 j = ivec3(x, y, z);
                if (texelFetch(first_mip, j, 0).a != texelFetch(density, j, 0).r) return true;
            }
    return false;
}

// Whether the occupancy marks a cell the march may read in the block.
bool block_holds_occupied(ivec3 block) {
    ivec3 texels = textureSize(occupancy, 0);
    if (texels * 2 != textureSize(source, 0)) return true;
    ivec3 first = max(block * 2 - 1, ivec3(0));
    ivec3 last = min(block * 2 + 2, texels - 1);
    for (int z = first.z; z <= last.z; z++)
        for (int y = first.y; y <= last.y; y++)
            for (int x = first.x; x <= last.x; x++)
                if (texelFetch(occupancy, ivec3(x, y, z), 0).r > 0.0) return true;
    return false;
}

// What the first pass stores for a block.
vec4 block_holds(ivec3 block) {
    float smoke = block_holds_smoke(block) ? 0.0 : SKIP_FAR;
    float shapes = SHAPES_OCCLUDE && block_holds_shapes(block) ? 0.0 : SKIP_FAR;
    float occupied = block_holds_occupied(block) ? 0.0 : SKIP_FAR;
    return vec4(smoke, shapes, occupied, 0.0);
}

void skip_map(ivec3 cell) {
    if (PASS == 1) {
        imageStore(destination, cell, block_holds(cell));
        return;
    }
    int axis = PASS - 2;
    ivec3 size = textureSize(source, 0);
    vec3 best = texelFetch(source, cell, 0).rgb;
    // Past the farther edge of the map both sides fall outside: no rounds
    // beyond it (a lane's batch runs as many as its longest lane).
    int reach = min(int(SKIP_FAR), max(cell[axis], size[axis] - 1 - cell[axis]));
    for (int o = 1; o <= reach; o++) {
        if (all(lessThanEqual(best, vec3(float(o))))) break;
        for (int s = -1; s <= 1; s += 2) {
            ivec3 c = cell;
            c[axis] += s * o;
            if (c[axis] < 0 || c[axis] >= size[axis]) continue;
            best = min(best, max(vec3(float(o)), texelFetch(source, c, 0).rgb));
        }
    }
    imageStore(destination, cell, vec4(best, 0.0));
}

#ifndef SKIP_CHAIN
#define SKIP_CHAIN 0
#endif
#ifndef SKIP_SLICES
#define SKIP_SLICES 0
#endif

#if SKIP_CHAIN

const int SKIP_CHAIN_CELLS = 1024;
shared vec3 chain_map[2][SKIP_CHAIN_CELLS];

// The least of `best` and max(|o|, map at o cells away along `axis`) within
// SKIP_FAR cells of `cell`, from the map of `size` in chain_map[from], its
// cells `stride` apart along each axis.
vec3 chain_distance_along(int from, int index, ivec3 cell, int axis, ivec3 size, ivec3 stride, vec3 best) {
    for (int o = 1; o <= int(SKIP_FAR); o++) {
        if (all(lessThanEqual(best, vec3(float(o))))) break;
        for (int s = -1; s <= 1; s += 2) {
            int at = cell[axis] + s * o;
            if (at < 0 || at >= size[axis]) continue;
            best = min(best, max(vec3(float(o)), chain_map[from][index + s * o * stride[axis]]));
        }
    }
    return best;
}

#endif

#if SKIP_CHAIN && SKIP_SLICES && SKIP_PASS == 1

void main() {
    ivec3 size = imageSize(destination);
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    bool inside = all(lessThan(cell, size));
    int lane = int(gl_LocalInvocationIndex);
    chain_map[0][lane] = inside ? block_holds(cell).rgb : vec3(SKIP_FAR);
    memoryBarrierShared();
    barrier();
    // The group's slices are the map's across: along x and y every cell
    // the passes read lies in the group.
    const ivec3 stride = ivec3(1, 8, 64);
    for (int axis = 0; axis < 2; axis++) {
        vec3 best = chain_map[axis][lane];
        if (inside) best = chain_distance_along(axis, lane, cell, axis, size, stride, best);
        chain_map[1 - axis][lane] = best;
        memoryBarrierShared();
        barrier();
    }
    if (inside) imageStore(destination, cell, vec4(chain_map[0][lane], 0.0));
}

#elif SKIP_CHAIN

void main() {
    ivec3 size = imageSize(destination);
    int count = size.x * size.y * size.z;
    int lanes = int(gl_WorkGroupSize.x * gl_WorkGroupSize.y * gl_WorkGroupSize.z);
    int lane = int(gl_LocalInvocationIndex);
    for (int i = lane; i < count; i += lanes)
        chain_map[0][i] = texelFetch(source, ivec3(i % size.x, (i / size.x) % size.y, i / (size.x * size.y)), 0).rgb;
    memoryBarrierShared();
    barrier();
    ivec3 stride = ivec3(1, size.x, size.x * size.y);
    // After the first pass's slices, z alone (from the slot 0 into 1 as
    // the third of the three).
    for (int axis = SKIP_SLICES != 0 ? 2 : 0; axis < 3; axis++) {
        int from = axis & 1, to = 1 - from;
        for (int i = lane; i < count; i += lanes) {
            ivec3 cell = ivec3(i % size.x, (i / size.x) % size.y, i / (size.x * size.y));
            vec3 best = chain_map[from][i];
            chain_map[to][i] = chain_distance_along(from, i, cell, axis, size, stride, best);
        }
        memoryBarrierShared();
        barrier();
    }
    for (int i = lane; i < count; i += lanes)
        imageStore(destination, ivec3(i % size.x, (i / size.x) % size.y, i / (size.x * size.y)),
                   vec4(chain_map[1][i], 0.0));
}

#else

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(cell, imageSize(destination)))) return;
    if (PASS > 0) {
        skip_map(cell);
        return;
    }
    ivec3 size = textureSize(source, 0);
    vec4 sum = vec4(0.0);
    float n = 0.0;
    for (int k = 0; k < 8; k++) {
        ivec3 c = 2 * cell + ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        if (any(greaterThanEqual(c, size))) continue;
        vec4 v = texelFetch(source, c, 0);
        if (DENSITY_APART) v.a = texelFetch(density, c, 0).r;
        sum += v;
        n += 1.0;
    }
    imageStore(destination, cell, n > 0.0 ? sum / n : vec4(0.0));
}

#endif
