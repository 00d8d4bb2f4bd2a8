#version 450 core
// The spot light: its cone edges and rim, placed by M, and the dashed line
// to its target while it is selected, drawn as the directional light is.
#define SPOT_LIGHT
#include "shaders/overlay_dir_light_vs.glsl"
