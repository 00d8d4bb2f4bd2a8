#version 440 core
// Gathers the live groups of a block, in list order, into the staging area
// behind the pool: one thread per 32-bit word of a record.
#include "shaders/Common/math.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Pool { uint pool_words[]; };
layout(std430, binding = 1) readonly buffer Compact { uint compact_list[]; };
layout(std430, binding = 2) readonly buffer Counter { uint counter[3]; };

uniform uint pool_size;
uniform int group_size;

const uint RECORD_WORDS = 24u;

void main() {
    uint id = LINEAR_INVOCATION_INDEX();
    uint i = id / RECORD_WORDS;
    uint w = id % RECORD_WORDS;
    uint g = uint(max(group_size, 1));
    uint group = i / g;
    if (group >= counter[0]) return;
    uint source = compact_list[group] + i % g;
    pool_words[(pool_size + i) * RECORD_WORDS + w] = pool_words[source * RECORD_WORDS + w];
}
