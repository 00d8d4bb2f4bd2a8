#pragma once
// The particle shape simulation: the small processor-side particle systems
// of the Shape: Particles nodes, advanced once per simulation step, collided
// with the grid bounds and (through one GPU pass) the collider shapes, and
// handed to the GPU as Particle_GPU records.
#include <cstddef>
#include <cstdint>

#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"
#include "graph/graph.h"

namespace cindrova2 {

// Live particles per node, and in all nodes together (the GPU buffers).
inline constexpr int64_t MAX_SHAPE_PARTICLES = 1024;
// Collider programs this deep or deeper skip the collision pass.
inline constexpr int64_t MAX_PARTICLE_COLLIDER_DEPTH = 22;

// The GPU read-back record of one particle, in the std430 layout of the
// record of the same name in cs_shapes_particles_collisions.glsl.
struct Particle_GPU_Feedback {
    float position[3];             // collision point (else the particle's position), voxel units
    float collision;               // > 0 when the particle collided
    float normal_at_collision[3];  // unit outward normal
    float dummy1;
    float local_velocity[3];       // the collider's (else the fluid's) motion, voxels per step
    float dummy2;
};
static_assert(sizeof(Particle_GPU_Feedback) == 48);
static_assert(offsetof(Particle_GPU_Feedback, collision) == 12);
static_assert(offsetof(Particle_GPU_Feedback, normal_at_collision) == 16);
static_assert(offsetof(Particle_GPU_Feedback, local_velocity) == 32);

// The random sequence of the particle systems: the next value in [0, 1)
// from the state, which advances.
float particle_random(int64_t* state);

// One simulation step of every Shape: Particles node of the top-level graph
// (on a hard reset their state is cleared first). Does nothing in frames
// that do not step, or without exactly one Simulation node.
void do_update_particles(graph::Context* graph, cindrova_simulator::Context* ctx, bool hard_reset);

}  // namespace cindrova2
