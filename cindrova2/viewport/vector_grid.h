#pragma once
// The vector grid of the force gizmo: which field the simulator fills into
// the grid buffer this frame, and how densely, from the node the force
// manipulators show.
namespace graph {
struct Context;
struct Node;
}  // namespace graph
namespace cindrova_simulator {
struct Context;
}

namespace cindrova2 {

// The node whose force field the gizmo shows: the graph's active node,
// unless the graph's one enabled Simulation node keeps its gizmo on
// (`visual_enable` and `persistent_gizmo`); then the Simulation node, except
// while the active node is a shown force kind with its visualisation and its
// force on. Null when there is neither.
graph::Node* get_force_manip_info(graph::Context* graph);

// Every frame before the fill: the vector_grid_* fields of the simulation
// context from that node (type, id, density, mode, slice), and the render
// handle the gizmo's depth test reads. Leaves vector_grid_do false when the
// node shows no field.
void prepare_vector_grid(cindrova_simulator::Context* sim, graph::Context* graph);

}  // namespace cindrova2
