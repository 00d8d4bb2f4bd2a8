#pragma once
// "Shape: Noise": a shape made from a noise field.
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace nodes {

struct Node_Shape_Noise {
    graph::Node node;
    bool shape_active;
    double scale;
    graph::Integer seed;
    graph::Integer octaves;
    double lacunarity;
    double gain;
    double amplitude;
    double bias;
    double animation_speed;
};
BASE_REFLECT_DECLARE(Node_Shape_Noise);

// Every parameter, then the noise preview; the kind has no tabs.
void node_shape_noise_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

}  // namespace nodes
