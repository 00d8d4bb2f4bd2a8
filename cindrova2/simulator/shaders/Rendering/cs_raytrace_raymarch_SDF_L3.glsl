#version 440 core
// The shapes at full size, holdout (level 3 of the shapes rendering mode).
#define SDF_LEVEL 3
#include "shaders/Rendering/cs_raytrace_raymarch_SDF_L0.glsl"
