// Stand-ins for the shapes set-up until it is merged: no shape program.
#include "cindrova2/simulator_setup_particles.h"

namespace cindrova2 {

bool distance_op_scan_node_tree(graph::Node*, std::vector<cindrova_simulator::Distance_Op>*, graph::Node*,
                                const Shape_Placement&) {
    return false;
}

void convert_distance_ops_to_domain(std::span<cindrova_simulator::Distance_Op>, const nodes::Node_Simulation*) {}

}  // namespace cindrova2
