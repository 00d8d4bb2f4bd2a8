#version 440 core
// The particle drawing, vertex stage (LQ).
#include "shaders/Rendering/vs_particles_render.glinc"
