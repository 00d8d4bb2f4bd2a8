#version 450 core
// The spot light draws its pieces as the directional light does.
#include "shaders/overlay_dir_light_fs.glsl"
