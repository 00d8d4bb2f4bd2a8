#version 440 core
// Gaussian blur of the light volume along Z (the soft scattering of
// shadows), radius in lighting cells, over the lighting cells alone (the
// main program of Includes/common.glinc).
#define LIGHTING_BLUR_AXIS 2
#include "shaders/Rendering/Includes/common.glinc"
