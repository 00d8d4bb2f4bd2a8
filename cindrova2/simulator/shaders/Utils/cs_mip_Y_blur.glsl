#version 440 core
// Blur of the scattering mip levels along Y (mip_blur_levels.glinc).
#define BLUR_AXIS 1
#include "shaders/Utils/mip_blur_levels.glinc"
