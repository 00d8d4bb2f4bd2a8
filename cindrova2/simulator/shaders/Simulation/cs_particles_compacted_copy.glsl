#version 440 core
// Copies the gathered live records of a block back behind the live records
// of the earlier blocks of the cycle (a thread a record) and marks the slots
// after them free, with no depth key (the passes over the live slots no
// longer visit them).
#include "shaders/Common/math.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Pool { uint pool_words[]; };
layout(std430, binding = 1) readonly buffer Counter { uint counter[3]; };
layout(std430, binding = 2) writeonly buffer Keys { int depth_keys[]; };

uniform uint pool_size;
uniform uint start;
uniform int group_size;
uniform uint list_capacity;

const uint RECORD_WORDS = 24u;
const uint WORD_CURRENT_LIFETIME = 6u;
const uint WORD_LIFETIME = 7u;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= list_capacity) return;
    uint g = uint(max(group_size, 1));
    uint m = counter[0] * g;   // slots alive in this block
    uint total = counter[1] * g;   // slots alive in the cycle so far
    uint s = total - m;
    uint free_bits = floatBitsToUint(-1.0);
    uint to = (s + i) * RECORD_WORDS;
    if (i < m) {
        uint from = (pool_size + i) * RECORD_WORDS;
        for (uint w = 0u; w < RECORD_WORDS; w++) pool_words[to + w] = pool_words[from + w];
    } else {
        pool_words[to + WORD_CURRENT_LIFETIME] = free_bits;
        pool_words[to + WORD_LIFETIME] = free_bits;
        depth_keys[s + i] = -1;
    }
    // A slot the block's live records left (slot start + i never takes one
    // of them when it lies past the total).
    if (start + i >= total) {
        uint at = (start + i) * RECORD_WORDS;
        pool_words[at + WORD_CURRENT_LIFETIME] = free_bits;
        pool_words[at + WORD_LIFETIME] = free_bits;
        depth_keys[start + i] = -1;
    }
}
