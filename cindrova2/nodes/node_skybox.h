#pragma once
// "Skybox": the background, as a uniform colour, a shade or an atmosphere.
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/enums_scene.h"
#include "graph/graph.h"

namespace nodes {

struct Node_Skybox {
    graph::Node node;
    cindrova_simulator::Background_Style background_style;
    graph::Color_Rgb background_color;
    graph::Color_Rgb background_secondary_color;
    double background_intensity;
    double background_atm_MIE;
    double background_atm_RAYLEIGH;
    graph::Color_Rgb background_atm_color;
    double background_shade_min;
    double background_shade_max;
};
BASE_REFLECT_DECLARE(Node_Skybox);

void node_skybox_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

}  // namespace nodes
