#version 440 core
// The display volume without the post-process filter.
#define FULL_MASKING 0
#include "shaders/Rendering/cs_masking.glsl"
