#version 440 core
// Viewport volume ray-march of the combustion fields.
#include "shaders/Rendering/Includes/raytrace_raymarch.glinc"
