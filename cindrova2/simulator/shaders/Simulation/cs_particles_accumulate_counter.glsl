#version 440 core
// Adds the live groups of the block just compacted to the cycle's total, and
// sizes two dispatches of 256-thread work groups from the counts (split over
// y where x would pass the axis limit): words 4 to 6 the per-group passes
// over the packed head (a thread a live group of the cycle), words 8 to 10
// the gathering of the block's live records (a thread a word of each).
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Counter { uint counter[12]; };

uniform uint group_size;

const uint AXIS_LIMIT = 65535u;
const uint RECORD_WORDS = 24u;

void set_dispatch(uint word, uint threads) {
    uint work_groups = (threads + 255u) / 256u;
    uint y = max((work_groups + AXIS_LIMIT - 1u) / AXIS_LIMIT, 1u);
    counter[word] = (work_groups + y - 1u) / y;
    counter[word + 1u] = y;
    counter[word + 2u] = 1u;
}

void main() {
    counter[1] += counter[0];
    set_dispatch(4u, counter[1]);
    set_dispatch(8u, counter[0] * max(group_size, 1u) * RECORD_WORDS);
}
