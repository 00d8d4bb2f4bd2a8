#version 440 core
// Volume ray-march of the colored smoke.
#define RAYMARCH_COLORED_SMOKE
#include "shaders/Rendering/Includes/raytrace_raymarch.glinc"
