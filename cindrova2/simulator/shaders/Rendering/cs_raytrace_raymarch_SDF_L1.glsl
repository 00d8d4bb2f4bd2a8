#version 440 core
// The shapes at full size, unlit (level 1 of the shapes rendering mode).
#define SDF_LEVEL 1
#include "shaders/Rendering/cs_raytrace_raymarch_SDF_L0.glsl"
