#version 440 core
// Blur of the scattering mip levels along Y, the four levels in one dispatch
// (the main program of Rendering/Includes/common.glinc).
#define MIP_LEVELS_BLUR_AXIS 1
#include "shaders/Rendering/Includes/common.glinc"
