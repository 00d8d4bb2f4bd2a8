#version 440 core
// The particle drawing, vertex stage (export_HQ).
#define PARTICLES_HQ
#define PARTICLES_EXPORT
#include "shaders/Rendering/vs_particles_render.glinc"
