#version 450 core
// The 3D line arrows are shaded as the 2D ones.
#include "shaders/overlay_vector_force_2d_fs.glsl"
