#version 440 core
// Gathers the live groups of a block, in list order, into the staging area
// behind the pool: one thread per four words of a record.
#include "shaders/Common/math.glinc"
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Pool { uvec4 pool_quads[]; };
layout(std430, binding = 1) readonly buffer Compact { uint compact_list[]; };
layout(std430, binding = 2) readonly buffer Counter { uint counter[3]; };

uniform uint pool_size;
uniform int group_size;

void main() {
    uint id = LINEAR_INVOCATION_INDEX();
    uint i = id / PARTICLE_RECORD_QUADS;
    uint q = id % PARTICLE_RECORD_QUADS;
    uint g = uint(max(group_size, 1));
    uint group = i / g;
    if (group >= counter[0]) return;
    uint source = compact_list[group] + i % g;
    pool_quads[(pool_size + i) * PARTICLE_RECORD_QUADS + q] = pool_quads[source * PARTICLE_RECORD_QUADS + q];
}
