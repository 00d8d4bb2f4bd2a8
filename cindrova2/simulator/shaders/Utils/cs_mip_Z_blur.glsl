#version 440 core
// Blur of the scattering mip levels along Z (mip_blur_levels.glinc).
#define BLUR_AXIS 2
#include "shaders/Utils/mip_blur_levels.glinc"
