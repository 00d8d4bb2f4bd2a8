#version 440 core
// Adds the live groups of the block just compacted to the cycle's total.
layout(local_size_x = 1, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Counter { uint counter[3]; };

void main() { counter[1] += counter[0]; }
