#version 440 core
// The separable Gaussian pass along z.
#define AXIS 2
#include "shaders/Simulation/cs_diffuse_x.glsl"
