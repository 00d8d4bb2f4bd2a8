#version 440 core
// The shapes at full size, black (level 2 of the shapes rendering mode).
#define SDF_LEVEL 2
#include "shaders/Rendering/cs_raytrace_raymarch_SDF_L0.glsl"
