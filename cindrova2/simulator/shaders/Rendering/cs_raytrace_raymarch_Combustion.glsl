#version 440 core
// Volume ray-march of the combustion fields.
#include "shaders/Rendering/Includes/raytrace_raymarch.glinc"
