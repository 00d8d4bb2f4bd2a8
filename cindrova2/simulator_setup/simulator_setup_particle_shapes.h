#pragma once
// The particle shape simulation: the small processor-side particle systems
// of the Shape: Particles nodes, advanced once per simulation step, collided
// with the grid bounds and (through one GPU pass) the collider shapes, and
// handed to the GPU as Particle_GPU records.
#include <cstdint>

#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"
#include "graph/graph.h"

namespace cindrova2 {

// Live particles per node, and in all nodes together (the GPU buffers).
inline constexpr int64_t MAX_SHAPE_PARTICLES = 1024;
// Collider programs this deep or deeper skip the collision pass.
inline constexpr int64_t MAX_PARTICLE_COLLIDER_DEPTH = 22;

// The GPU read-back record of one particle.
struct Particle_GPU_Feedback {
    float position[3];             // collision point, voxel units
    float collision;               // > 0 when the particle collided
    float normal_at_collision[3];
    float dummy1;
    float local_velocity[3];       // fluid velocity, voxel units
    float dummy2;
};
static_assert(sizeof(Particle_GPU_Feedback) == 48);

// The random sequence of the particle systems: the next value in [0, 1)
// from the state, which advances.
float particle_random(int64_t* state);

// One simulation step of every Shape: Particles node of the top-level graph
// (on a hard reset their state is cleared first). Does nothing in frames
// that do not step, or without exactly one Simulation node.
void do_update_particles(graph::Context* graph, cindrova_simulator::Context* ctx, bool hard_reset);

}  // namespace cindrova2
