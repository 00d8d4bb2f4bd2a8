#version 440 core
// Adds the live groups of the block just compacted to the cycle's total, and
// sizes the dispatch of the per-group passes over the packed head those
// groups fill: words 4 to 6 hold its work groups of 256 threads, split over
// y where x would pass the axis limit.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Counter { uint counter[8]; };

const uint AXIS_LIMIT = 65535u;

void main() {
    counter[1] += counter[0];
    uint work_groups = (counter[1] + 255u) / 256u;
    uint y = (work_groups + AXIS_LIMIT - 1u) / AXIS_LIMIT;
    counter[4] = y > 1u ? (work_groups + y - 1u) / y : work_groups;
    counter[5] = max(y, 1u);
    counter[6] = 1u;
}
