#version 440 core
// Unlit viewport volume ray-march of the colored smoke.
#define RAYMARCH_COLORED_SMOKE
#include "shaders/Rendering/Includes/raytrace_raymarch_unlit.glinc"
