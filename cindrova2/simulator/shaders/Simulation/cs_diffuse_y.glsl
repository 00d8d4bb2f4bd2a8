#version 440 core
// The separable Gaussian pass along y.
#define AXIS 1
#include "shaders/Simulation/cs_diffuse_x.glsl"
