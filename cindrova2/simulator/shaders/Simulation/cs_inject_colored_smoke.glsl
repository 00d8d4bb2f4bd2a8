#version 440 core
// Value injection in colored-smoke mode: the density (x) and its colour
// (y, z, w); emitters tint the smoke they add.
#define INJECT_COLORED_SMOKE 1
#define STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0

void react(inout vec4 volume, inout float released);

#include "shaders/Simulation/Includes/inject.glinc"

// No chemistry: the colour stays with its smoke.
void react(inout vec4 volume, inout float released) {}
