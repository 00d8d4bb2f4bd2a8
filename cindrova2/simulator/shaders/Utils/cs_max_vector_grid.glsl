#version 440 core
// One step of the reduction that finds the longest vector of the vector
// grid: element write_offset + i takes in x the largest of the two
// elements read_offset + 2i and + 2i + 1 (the last one also the odd
// element left over), as vector lengths in the first step and as the x
// written by the previous step afterwards.
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) buffer Vector_Grid { vec4 grid[]; };

uniform int read_offset;
uniform int write_offset;
uniform bool first;

float magnitude(int i) { return first ? length(grid[i].xyz) : grid[i].x; }

void main() {
    int i = int(gl_GlobalInvocationID.x);
    int half_count = write_offset - read_offset;   // elements in the read range
    int outputs = max(1, half_count / 2);
    if (i >= outputs || half_count <= 0) return;
    int from = read_offset + 2 * i;
    int to = i == outputs - 1 ? write_offset : min(from + 2, write_offset);
    float m = 0.0;
    for (int k = from; k < to; k++) m = max(m, magnitude(k));
    grid[write_offset + i] = vec4(m, 0.0, 0.0, 0.0);
}
