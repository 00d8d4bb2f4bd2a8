#version 440 core
// The particle drawing, fragment stage (export_HQ).
#define PARTICLES_HQ
#define PARTICLES_EXPORT
#include "shaders/Rendering/fs_particles_render.glinc"
