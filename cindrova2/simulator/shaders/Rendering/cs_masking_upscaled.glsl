#version 440 core
// The upscaled display volume, with the post-process filter.
#include "shaders/Rendering/cs_masking.glsl"
