#version 440 core
// Gaussian blur of the light volume along X (the soft scattering of
// shadows), radius in lighting cells, over the lighting cells alone (the
// main program of Includes/common.glinc).
#define LIGHTING_BLUR_AXIS 0
#include "shaders/Rendering/Includes/common.glinc"
