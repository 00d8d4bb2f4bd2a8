#version 440 core
// Collision feedback of the particle shapes: each particle of the shape list
// is copied to the feedback buffer; one that lies inside an animated model
// (signed distance below 0) reports an impact at its position with its
// size, and takes the model's velocity.
#include "shaders/Common/math.glinc"
#include "shaders/Common/collider.glinc"
#include "shaders/Common/library_SDF_particles.glinc"

layout(local_size_x = 32, local_size_y = 1, local_size_z = 1) in;

layout(std430, binding = 1) readonly buffer Particles { Particle_GPU shape_particles[]; };
layout(std430, binding = 2) writeonly buffer Feedback { Particle_GPU feedback[]; };

layout(binding = 2) uniform sampler3D sdf_velocity0;
layout(binding = 3) uniform sampler3D sdf_velocity1;
layout(binding = 4) uniform sampler3D sdf_velocity2;
layout(binding = 5) uniform sampler3D sdf_velocity3;

#define SHAPE_STACK_DEPTH COOL_COMPILE_TIME_CONSTANT0

uniform int particles_count;
uniform vec3 min_bounds;
uniform vec3 max_bounds;

void main() {
    uint i = LINEAR_INVOCATION_INDEX();
    if (i >= uint(max(particles_count, 0))) return;
    Particle_GPU p = shape_particles[i];
    p.impact_size = 0.0;
    vec3 extent = max_bounds - min_bounds;
    if (all(greaterThan(extent, vec3(0.0)))) {
        vec3 uvw = (p.position - min_bounds) / extent;
        if (all(greaterThanEqual(uvw, vec3(0.0))) && all(lessThanEqual(uvw, vec3(1.0)))) {
            vec4 s = textureLod(sdf_velocity0, uvw, 0.0);
            vec4 t = textureLod(sdf_velocity1, uvw, 0.0);
            if (t.w < s.w) s = t;
            t = textureLod(sdf_velocity2, uvw, 0.0);
            if (t.w < s.w) s = t;
            t = textureLod(sdf_velocity3, uvw, 0.0);
            if (t.w < s.w) s = t;
            if (s.w < 0.0) {
                p.impact_position = p.position;
                p.impact_size = p.size;
                p.velocity = s.xyz;
            }
        }
    }
    feedback[i] = p;
}
