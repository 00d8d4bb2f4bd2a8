#pragma once
// "Ground": the visual floor plane (no collision data).
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/enums_scene.h"
#include "graph/graph.h"

namespace nodes {

struct Node_Ground {
    graph::Node node;
    cindrova_simulator::Ground_Style ground_style;
    // Record order: distance, lit radius, shadow, scale; the descriptors list scale second.
    double ground_distance;
    double ground_lit_radius;
    double ground_shadow;
    double ground_scale;
    graph::Color_Rgb ground_primary;
    graph::Color_Rgb ground_secondary;
};
BASE_REFLECT_DECLARE(Node_Ground);

void node_ground_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

}  // namespace nodes
