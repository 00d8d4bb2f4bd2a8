#version 440 core
// The particle drawing, fragment stage (HQ).
#define PARTICLES_HQ
#include "shaders/Rendering/fs_particles_render.glinc"
