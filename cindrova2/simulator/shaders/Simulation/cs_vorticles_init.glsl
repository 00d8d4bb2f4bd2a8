#version 440 core
// Sets every vorticle of the pool free.
#include "shaders/Common/math.glinc"
#include "shaders/Common/vorticles.glinc"

layout(local_size_x = 256, local_size_y = 1, local_size_z = 1) in;

uniform int vorticles_pool_size;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= uint(vorticles_pool_size) || i >= uint(vorticles.length())) return;
    vorticles[i].position_size = vec4(0.0);
    vorticles[i].axis_speed = vec4(0.0, 0.0, 1.0, 0.0);
    vorticles[i].state = vec4(0.0, -1.0, 0.0, 0.0);
}
