#version 440 core
// The places of the counting sort, in 16 work groups of 16 digits: the
// digit's bucket starts after the buckets of the lower digits (an exclusive
// prefix sum of the totals), and each visited block's slots of the digit
// start after those of the blocks before it, in pool order (the head's
// blocks, then the span's). Each block's row of counts becomes its row of
// starts, in place: 16 invocations a digit, each over its own run of the
// blocks, first summing it and then, after the runs before it, placing it.
// The first work group also writes the bucket ends before the sorted slots and
// the indirect draw command: a four-vertex strip, one instance per counted slot.
#include "shaders/Common/math.glinc"
#define LIVE_SPAN_PASS 1
#include "shaders/Common/GPU_particles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

// The 256 totals, then a row of 256 counts a block.
layout(std430, binding = 0) buffer Histogram { uint histogram[]; };
layout(std430, binding = 1) writeonly buffer Indices { uint indices[]; };
layout(std430, binding = 2) writeonly buffer Indirect { uint draw_command[4]; };

// The head's blocks the histogram pass ran over (the host's bound on the head).
uniform uint head_block_limit;

shared uint s_sum[256];
shared uint s_run_sums[256];

// The inclusive prefix sum of s_sum, in place.
void scan_shared(uint t) {
    for (uint s = 0u; s < 8u; s++) {
        uint step = 1u << s;
        uint v = t >= step ? s_sum[t - step] : 0u;
        barrier();
        s_sum[t] += v;
        barrier();
    }
}

void main() {
    uint t = gl_LocalInvocationID.x;
    uint group = LINEAR_WORKGROUP_INDEX();
    if (group >= 16u) return;
    uint count = histogram[t];
    s_sum[t] = count;
    barrier();
    scan_shared(t);
    if (group == 0u) {
        indices[t] = s_sum[t];
        if (t == 255u) {
            draw_command[0] = 4u;
            draw_command[1] = s_sum[255];
            draw_command[2] = 0u;
            draw_command[3] = 0u;
        }
    }

    // The visited blocks in pool order: the head's [0, head), then the
    // span's [span_lo, end_group) past it.
    const uint BLOCK = 512u;
    uint head = 0u, span_lo = first_group;
    if (live_part != LIVE_ALL) {
        uint head_blocks = (LIVE_HEAD_GROUPS * max(head_group_size, 1u) + BLOCK - 1u) / BLOCK;
        head = min(head_blocks, head_block_limit);
        span_lo = max(first_group, head_blocks);
    }
    uint blocks = head + (end_group > span_lo ? end_group - span_lo : 0u);

    uint d = group * 16u + (t >> 4), lane = t & 15u;
    uint run = (blocks + 15u) / 16u;
    uint first = min(lane * run, blocks), end = min(first + run, blocks);
    uint sum = 0u;
    for (uint v = first; v < end; v++) sum += histogram[256u + (v < head ? v : span_lo + (v - head)) * 256u + d];
    s_run_sums[t] = sum;
    barrier();
    uint place = s_sum[d] - histogram[d];
    for (uint k = 0u; k < lane; k++) place += s_run_sums[(t & ~15u) + k];
    for (uint v = first; v < end; v++) {
        uint at = 256u + (v < head ? v : span_lo + (v - head)) * 256u + d;
        uint c = histogram[at];
        histogram[at] = place;
        place += c;
    }
}
