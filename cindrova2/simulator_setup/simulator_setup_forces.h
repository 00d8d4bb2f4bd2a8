#pragma once
// Force records: the Force: Point, Line, Noise, Toroidal and Vector Field
// nodes reached through the "Forces" inputs of the Simulation node and of the
// emitters, one GPU record each, with their mask shapes built into the shared
// shape list.
#include <cstdint>
#include <vector>

#include "cindrova2/simulator/records.h"
#include "cindrova2/simulator/setup_records.h"
#include "graph/graph.h"

namespace nodes {
struct Node_Simulation;
}

namespace cindrova2 {

enum Force_Type : int32_t {
    FORCE_TYPE_POINT = 0,
    FORCE_TYPE_LINE = 1,
    FORCE_TYPE_NOISE = 2,
    FORCE_TYPE_VECTOR_FIELD = 3,
    FORCE_TYPE_TOROIDAL = 4,
};

// Sets of nodes::Volume_Particle_Mode, bit m for mode m.
constexpr uint32_t FORCE_MODES_VOLUME = 3;     // Volume_And_Particles, Volume
constexpr uint32_t FORCE_MODES_PARTICLES = 5;  // Volume_And_Particles, Particles

// Appends the records of the active forces reachable from `node` (the
// Simulation node or an emitter, through its "Forces" input, or a force node
// itself) whose mode is in `modes`. Masks are built into `ops`, and their
// stack depths raise `max_depth`, only when both are given; the mask records
// are left in world units. `sim` is read by the mask walk.
void scan_force_node_tree(const nodes::Node_Simulation* simulation, graph::Node* node,
                          std::vector<cindrova_simulator::Force>* forces,
                          std::vector<cindrova_simulator::Distance_Op>* ops, int64_t* max_depth, uint32_t modes,
                          const cindrova_simulator::Simulation_Context& sim);

}  // namespace cindrova2
