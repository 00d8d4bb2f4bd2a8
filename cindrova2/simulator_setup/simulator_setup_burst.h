#pragma once
// The elements of a Shape: Burst node: small shapes scattered over a box or
// an ellipsoid that start one after another when the burst is triggered and
// grow along the node's expansion curve. The first element pushes its
// distance, every further one is joined onto it by minimum, so a burst is one
// value on the evaluation stack however many elements it has.
#include <array>
#include <cstdint>
#include <vector>

#include "cindrova2/simulator_setup/simulator_setup_shapes.h"

namespace nodes {
struct Node_Shape_Burst;
}

namespace cindrova2 {

// The 18 random values of an element seed, in [0, 1].
std::array<float, 18> burst_random_values(int64_t seed);

// Appends one record per element (the element count rounded half away from
// zero) and updates the node's trigger bookkeeping at the simulation time of
// `sim`. True when it appended at least one element; nothing happens while
// the node is inactive or has no elements.
bool append_burst_elements(nodes::Node_Shape_Burst* node, std::vector<cindrova_simulator::Distance_Op>* ops,
                           const Shape_Placement& parent, const cindrova_simulator::Simulation_Context& sim);

}  // namespace cindrova2
