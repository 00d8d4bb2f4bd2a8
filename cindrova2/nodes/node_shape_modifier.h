#pragma once
// "Shape: Modifier": one shape reshaped (rounded, dimpled, inverted or
// turned into a shell).
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/enums_scene.h"
#include "graph/graph.h"

namespace nodes {

struct Node_Shape_Modifier {
    graph::Node node;
    bool shape_active;
    cindrova_simulator::Modifier_Type type;
    double thickness;
    double offset;
    double frequency;
    double amplitude;
    double shell_thickness;
    cindrova_simulator::Shell_Alignment_Mode shell_alignment;
};
BASE_REFLECT_DECLARE(Node_Shape_Modifier);

// The keys the chosen modifier uses; the kind has no tabs.
void node_shape_modifier_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

}  // namespace nodes
