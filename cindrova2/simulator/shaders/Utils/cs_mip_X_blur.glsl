#version 440 core
// Blur of the scattering mip levels along X, the four levels in one dispatch
// (the main program of Rendering/Includes/common.glinc).
#define MIP_LEVELS_BLUR_AXIS 0
#include "shaders/Rendering/Includes/common.glinc"
