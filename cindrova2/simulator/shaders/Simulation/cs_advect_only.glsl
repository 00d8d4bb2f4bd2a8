#version 440 core
// Semi-Lagrangian advection of the velocity and of the four volume channels.
// Each cell traces its centre back along the velocity over one time step and
// takes the value found there. The trace is integrated with one Euler step
// (first order), the midpoint rule (second order) or classical Runge-Kutta
// (fourth order); values are interpolated trilinearly or with a Catmull-Rom
// tricubic kernel, optionally limited. The upscaled variant advects only the
// finer volume, with the velocity of the base grid.
#include "shaders/Common/constants.glinc"
#include "shaders/Simulation/Includes/advect_only.glinc"

#define VOXEL_CUBIC (COOL_COMPILE_TIME_CONSTANT0 == 1)
#define VELOCITY_CUBIC (COOL_COMPILE_TIME_CONSTANT1 == 1)
#define ACCURACY COOL_COMPILE_TIME_CONSTANT2
#define UPSCALE (COOL_COMPILE_TIME_CONSTANT3 == 1)

layout(local_size_x = 8, local_size_y = 8, local_size_z = 8) in;

layout(binding = 0) uniform sampler3D velocity_in;
layout(binding = 1) uniform sampler3D volume_in;
layout(binding = 0) writeonly uniform image3D velocity_out;
layout(binding = 1) writeonly uniform image3D volume_out;

uniform ivec3 u_num_velocity_voxels;
uniform ivec3 u_num_voxel_voxels;
uniform vec3 u_dt_scaled;                 // velocity -> displacement in texture space per step
uniform vec3 u_uvw_scale;
uniform vec3 u_advection_offset_scaled;   // displacement of the whole domain, texture space
uniform vec3 u_advection_offset;
uniform float u_dt;
uniform float u_upscale_scale;
uniform float u_inverse_upscale_scale;
uniform bool u_colored_smoke_mode;
uniform bool u_limit_voxels;
uniform bool u_limit_velocity;

vec4 velocity_at(vec3 uvw, bool limit) {
#if VELOCITY_CUBIC
    return sample_cubic(velocity_in, uvw, limit);
#else
    return sample_linear(velocity_in, uvw);
#endif
}

// The texture-space displacement over one step of a particle at uvw.
vec3 displacement(vec3 uvw) { return velocity_at(uvw, true).xyz * u_dt_scaled + u_advection_offset_scaled; }

// On the velocity's own grid the trace starts at a voxel centre, where
// every interpolation (the limited one included) gives the voxel's own
// velocity.
vec3 trace_back(ivec3 cell, vec3 uvw) {
#if UPSCALE
    vec3 k1 = displacement(uvw);
#else
    vec3 k1 = texelFetch(velocity_in, cell, 0).xyz * u_dt_scaled + u_advection_offset_scaled;
#endif
#if ACCURACY == 0
    return uvw - k1;
#elif ACCURACY == 1
    return uvw - displacement(uvw - 0.5 * k1);
#else
    vec3 k2 = displacement(uvw - 0.5 * k1);
    vec3 k3 = displacement(uvw - 0.5 * k2);
    vec3 k4 = displacement(uvw - k3);
    return uvw - (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
#endif
}

void main() {
    ivec3 cell = ivec3(gl_GlobalInvocationID);
#if UPSCALE
    ivec3 size = u_num_voxel_voxels;
#else
    ivec3 size = u_num_velocity_voxels;
#endif
    if (any(greaterThanEqual(cell, size))) return;
    vec3 uvw = (vec3(cell) + 0.5) / vec3(size);
    vec3 source = trace_back(cell, uvw);

#if VOXEL_CUBIC && VELOCITY_CUBIC && !UPSCALE
    // Both volumes have the grid's size: one pass over the texels serves both.
    vec4 volume, velocity;
    sample_cubic_pair(volume_in, velocity_in, source, u_limit_voxels, u_limit_velocity, volume, velocity);
#elif VOXEL_CUBIC
    vec4 volume = sample_cubic(volume_in, source, u_limit_voxels);
#else
    vec4 volume = sample_linear(volume_in, source);
#endif
    // The channels are amounts: the limiter keeps them in range, and an
    // unlimited cubic overshoot below zero is cut.
    imageStore(volume_out, cell, max(volume, vec4(0.0)));
#if !UPSCALE
    // Air that flows in through the open domain box comes from ambient air
    // at rest: a sample point beyond the box fades to no velocity within one
    // voxel (clamping at the edge instead would let an inflow keep its speed
    // and grow by the pressure gradient step after step).
    vec3 beyond = max(-source, source - 1.0) * vec3(size);
    float ambient = clamp(1.0 - max(max(beyond.x, beyond.y), max(beyond.z, 0.0)), 0.0, 1.0);
#if !(VOXEL_CUBIC && VELOCITY_CUBIC)
    vec4 velocity = velocity_at(source, u_limit_velocity);
#endif
    imageStore(velocity_out, cell, velocity * ambient);
#endif
}
