#pragma once
// "Shape: Blend": two shapes joined by an operator.
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/enums_scene.h"
#include "graph/graph.h"

namespace nodes {

struct Node_Shape_Blend {
    graph::Node node;
    bool shape_active;
    cindrova_simulator::Blend_Type type;
    double range;
    double smoothness;
    double amplitude;
    double bias;
    double weight;
};
BASE_REFLECT_DECLARE(Node_Shape_Blend);

// The keys the chosen operator uses; the kind has no tabs.
void node_shape_blend_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

}  // namespace nodes
