#version 440 core
// Copies the first "count" particle records of one buffer into another (the
// pool into its temporary copy and back while the pool changes size).
#include "shaders/Common/math.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 0) readonly buffer Source { uint source_words[]; };
layout(std430, binding = 1) writeonly buffer Destination { uint destination_words[]; };

uniform uint count;

const uint RECORD_WORDS = 24u;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= count) return;
    for (uint w = 0u; w < RECORD_WORDS; w++) destination_words[i * RECORD_WORDS + w] = source_words[i * RECORD_WORDS + w];
}
