#version 440 core
// Bucket starts from the histogram (an exclusive prefix sum in one work
// group), the indexed indirect draw command (six indices per counted slot)
// and, after it, the corner pass's dispatch (a 64-wide group per 64 slots).
layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Histogram { uint histogram[256]; };
layout(std430, binding = 1) buffer Indices { uint indices[]; };
layout(std430, binding = 2) writeonly buffer Indirect { uint draw_command[8]; };

shared uint s_sum[256];

void main() {
    uint b = gl_LocalInvocationID.x;
    uint count = histogram[b];
    s_sum[b] = count;
    barrier();
    for (uint s = 0u; s < 8u; s++) {
        uint step = 1u << s;
        uint v = b >= step ? s_sum[b - step] : 0u;
        barrier();
        s_sum[b] += v;
        barrier();
    }
    indices[b] = s_sum[b] - count;
    if (b == 255u) {
        // Six indices (two triangles) per particle, one instance.
        draw_command[0] = 6u * s_sum[255];
        draw_command[1] = 1u;
        draw_command[2] = 0u;
        draw_command[3] = 0u;
        draw_command[4] = 0u;
        draw_command[5] = (s_sum[255] + 63u) / 64u;
        draw_command[6] = 1u;
        draw_command[7] = 1u;
    }
}
