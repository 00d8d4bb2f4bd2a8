#version 440 core
// Value injection in colored-smoke mode: the density (x) and its colour
// (y, z, w); emitters tint the smoke they add, and the density dissipates.
#define INJECT_COLORED_SMOKE 1
#define STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0

void react(inout vec4 volume, inout float divergence);

#include "shaders/Simulation/Includes/inject.glinc"

void react(inout vec4 volume, inout float divergence) {
    volume.x *= max(1.0 - sim_smoke_dissipation_rate * sim_dt, 0.0);
}
