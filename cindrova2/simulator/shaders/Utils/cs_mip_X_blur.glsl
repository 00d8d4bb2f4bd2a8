#version 440 core
// Blur of the scattering mip levels along X (mip_blur_levels.glinc).
#define BLUR_AXIS 0
#include "shaders/Utils/mip_blur_levels.glinc"
