#pragma once
// The light kinds: "Light: Point", "Light: Directional" (a sun), "Light:
// Ambient" (sky light with occlusion) and "Light: Spot". The Directional and
// Spot kinds are aimed by angles or by a target position; their update
// converts one into the other when the user switches, so the light keeps
// pointing the same way.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "graph/graph.h"

namespace nodes {

enum class Dir_Light_Definition_Type : uint8_t { Angles = 0, Positions = 1 };
enum class Spot_Light_Definition_Type : uint8_t { Angles = 0, Positions = 1 };
BASE_REFLECT_DECLARE(Dir_Light_Definition_Type);
BASE_REFLECT_DECLARE(Spot_Light_Definition_Type);

struct Node_Light_Point {
    graph::Node node;
    bool active;
    std::array<double, 3> light_position;
    double light_intensity;
    graph::Color_Rgb light_color;
    double light_bulb_size;
};

struct Node_Light_Directional {
    graph::Node node;
    bool active;
    double light_azimuth;
    double light_elevation;
    double light_intensity;
    graph::Color_Rgb light_color;
    double light_inherit_sun;
    Dir_Light_Definition_Type light_dir_definition;
    std::array<double, 3> light_source_position;
    std::array<double, 3> light_target_position;
    Dir_Light_Definition_Type light_dir_definition_prev;  // the definition the last update saw
    int64_t active_part;                                  // gizmo part being dragged
};

struct Node_Light_Ambient {
    graph::Node node;
    bool active;
    double ambient_light_intensity;
    graph::Color_Rgb ambient_color;
    double ambient_shadowing;
    graph::Color_Rgb ambient_occlusion_color;
    double ambient_inherit_sky;
    std::array<double, 3> ambient_position;
};

struct Node_Light_Spot {
    graph::Node node;
    bool active;
    std::array<double, 3> light_position;  // the source
    Spot_Light_Definition_Type light_dir_definition;
    double light_azimuth;
    double light_elevation;
    std::array<double, 3> light_target_position;
    double light_cone_angle;
    double light_penumbra_ramp;
    double light_penumbra_angle;
    double light_intensity;
    graph::Color_Rgb light_color;
    double light_bulb_size;
    Spot_Light_Definition_Type light_dir_definition_prev;
    int64_t active_part;
};

BASE_REFLECT_DECLARE(Node_Light_Point);
BASE_REFLECT_DECLARE(Node_Light_Directional);
BASE_REFLECT_DECLARE(Node_Light_Ambient);
BASE_REFLECT_DECLARE(Node_Light_Spot);

void node_light_directional_update(graph::Node* node);
void node_light_directional_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_light_spot_update(graph::Node* node);
void node_light_spot_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

// Where an aimed light's direction lives. Azimuth a and elevation e (degrees)
// give the direction from the target towards the light,
// (sin a cos e, cos a cos e, sin e).
struct Light_Aim {
    uint8_t definition = 0;  // 0 angles, 1 positions
    uint8_t* definition_prev = nullptr;
    double* azimuth = nullptr;
    double* elevation = nullptr;
    const std::array<double, 3>* source = nullptr;
    std::array<double, 3>* target = nullptr;
    int64_t* active_part = nullptr;
};

// Once per switch of the definition: angles from the positions, or the
// target from the angles at the same distance (10 m when source and target
// coincide).
void convert_light_direction(const Light_Aim& aim);

}  // namespace nodes
