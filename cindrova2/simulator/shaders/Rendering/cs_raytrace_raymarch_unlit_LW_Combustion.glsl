#version 440 core
// Unlit viewport volume ray-march of the combustion fields.
#include "shaders/Rendering/Includes/raytrace_raymarch_unlit.glinc"
