#version 440 core
// A slice of a distance volume across the whole target: the full-window
// triangle of vs_main, whose coordinates 0..1 are the slice's.
#include "shaders/Rendering/vs_main.glsl"
