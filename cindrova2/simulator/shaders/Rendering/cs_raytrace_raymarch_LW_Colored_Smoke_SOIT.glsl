#version 440 core
// Viewport volume ray-march of the colored smoke, with the translucency records of the particles.
#define RAYMARCH_COLORED_SMOKE
#define RAYMARCH_SOIT
#include "shaders/Rendering/Includes/raytrace_raymarch.glinc"
