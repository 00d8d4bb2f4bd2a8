#version 440 core
// Value injection in combustion mode: smoke (x), temperature (y), fuel (z)
// and flames (w).
#define INJECT_COLORED_SMOKE 0
#define STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0

void react(inout vec4 volume, inout float released);

#include "shaders/Simulation/Includes/inject.glinc"

// A strict threshold at `edge`, or with a progressive share s a linear ramp
// over edge ± s × edge / 2: 0 below, 1 above.
float ramp_up(float x, float edge, float s) {
    float half_width = 0.5 * saturate(s) * edge;
    if (half_width <= 0.0) return x >= edge ? 1.0 : 0.0;
    return saturate((x - (edge - half_width)) / (2.0 * half_width));
}

// The chemistry of one step. Fuel burns above the ignition temperature and
// where oxygen is at hand: the fuel's own premixed share plus the air the
// flames leave (flames use it up by their oxygen weight). Each step burns the
// fuel-loss share of the fuel, and each burnt unit gives flames, heat and
// released gas. Below the extinction temperature flames die into smoke.
void react(inout vec4 volume, inout float released) {
    float burning = ramp_up(volume.y, sim_combustion_ignition_temperature, sim_combustion_prog_combustion);
    if (burning > 0.0 && volume.z > 0.0) {
        float air = saturate(1.0 - volume.w * sim_flames_oxygen_weight);
        float oxygen = saturate(sim_fuel_OIF + (1.0 - sim_fuel_OIF) * air);
        float burnt = min(volume.z, volume.z * sim_combustion_fuel_loss * burning * oxygen);
        volume.z -= burnt;
        volume.w += sim_combustion_flames_gain * burnt;
        volume.y += sim_combustion_temperature_gain * burnt;
        released += sim_combustion_gas_release * burnt;
    }
    float dying = 1.0 - ramp_up(volume.y, sim_extinction_smoke_temperature, sim_combustion_prog_extinction);
    if (dying > 0.0 && volume.w > 0.0) {
        float lost = volume.w * saturate(sim_extinction_flames_loss) * dying;
        volume.w -= lost;
        volume.x += sim_extinction_smoke_gain * lost;
    }
}
