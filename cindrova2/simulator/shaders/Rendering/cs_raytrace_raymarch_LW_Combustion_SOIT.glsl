#version 440 core
// Viewport volume ray-march of the combustion fields, with the translucency records of the particles.
#define RAYMARCH_SOIT
#include "shaders/Rendering/Includes/raytrace_raymarch.glinc"
