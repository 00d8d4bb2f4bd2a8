#pragma once
// Shading and environment: the Shading_Context from the Shading node found
// upstream of the Scene node, the lights of this Shading and Scene pair, the
// skybox with its sun and the ground; the density and smoke-colour settings
// and the bloom intensity in the Simulation_Context.
#include "cindrova2/simulator/context.h"
#include "graph/graph.h"

namespace nodes {
struct Node_Scene;
struct Node_Shading;
}  // namespace nodes

namespace cindrova2 {

void setup_shading_and_environment(nodes::Node_Scene* scene, nodes::Node_Shading* shading, bool vol_connect,
                                   graph::Context* graph, cindrova_simulator::Context* ctx);

// Whether a light node's parameter "active" is set, read through a subgraph
// exposure when the node has one; a node without the parameter counts as active.
bool light_is_active(graph::Node* light);

}  // namespace cindrova2
