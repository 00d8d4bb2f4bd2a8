#version 440 core
// The particle drawing, fragment stage (LQ).
#include "shaders/Rendering/fs_particles_render.glinc"
