#version 440 core
// Value injection in combustion mode: smoke (x), temperature (y), fuel (z)
// and flames (w). Fuel above the ignition temperature burns into flames and
// heat and releases gas; smoke, flames and heat dissipate or cool.
#define INJECT_COLORED_SMOKE 0
#define STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0

void react(inout vec4 volume, inout float divergence);

#include "shaders/Simulation/Includes/inject.glinc"

void react(inout vec4 volume, inout float divergence) {
    if (volume.y > sim_combustion_ignition_temperature && volume.z > 0.0) {
        float burnt = min(volume.z, sim_combustion_fuel_loss * sim_dt * volume.z + sim_combustion_prog_combustion * sim_dt);
        volume.z -= burnt;
        volume.w += sim_combustion_flames_gain * burnt;
        volume.y += sim_combustion_temperature_gain * burnt;
        divergence += sim_combustion_gas_release * burnt;
    }
    volume.x *= max(1.0 - sim_smoke_dissipation_rate * sim_dt, 0.0);
    volume.w *= max(1.0 - sim_flames_dissipation_rate * sim_dt, 0.0);
    volume.z *= max(1.0 - sim_fuel_dissipation_rate * sim_dt, 0.0);
    volume.y = max(volume.y - sim_temperature_cooling * sim_dt, 0.0);
}
