#version 440 core
// The particle drawing, vertex stage (HQ).
#define PARTICLES_HQ
#include "shaders/Rendering/vs_particles_render.glinc"
