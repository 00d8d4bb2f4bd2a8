#pragma once
// "Emitter: Volume": injects flames, fuel, smoke, temperature and velocity
// inside the shapes plugged into it. The "Emission" tab follows the mode of
// the Simulation node the emitter feeds.
#include <string>
#include <vector>

#include "cindrova2/nodes/node_movable_fields.h"
#include "cindrova2/nodes/node_transform.h"
#include "cindrova2/simulator/enums_simulation.h"
#include "graph/graph.h"

namespace nodes {

struct Node_Emitter {
    graph::Node node;
    f64 simple_temperature = 0;
    f64 simple_temperature_rate = 0;
    f64 temperature_max = 0;
    f64 simple_fuel = 0;
    f64 simple_fuel_rate = 0;
    f64 fuel_max = 0;
    f64 simple_smoke = 0;
    f64 simple_smoke_rate = 0;
    f64 smoke_max = 0;
    cindrova_simulator::Component_Emission_Type temperature_emission_type{};
    cindrova_simulator::Component_Emission_Type fuel_emission_type{};
    cindrova_simulator::Component_Emission_Type smoke_emission_type{};
    NODES_MOVABLE_ROTATING_FIELDS
    f64 divergence_rate = 0;
    f64 velocity_transfer = 0;
    f64 divergence_rnd_scale = 0;
    f64 divergence_rnd_intensity = 0;
    graph::Integer divergence_rnd_seed;
    f64 divergence_rnd_speed = 0;
    f64 temperature_tightness = 0;
    f64 smoke_tightness = 0;
    f64 fuel_tightness = 0;
    f64 emission_smoothness = 0;
    f64 burst_duration = 0;
    f64 burst_interval = 0;
    bool active = false;
    graph::Color_Rgb smoke_primary_color;
    bool show_emitter = false;
    bool shadow_caster = false;
    graph::Color_Rgb emitter_albedo;
    bool emitter_emit_light = false;
    graph::Color_Rgb emitter_emissive;
    f64 emitter_emissive_intensity = 0;
    Node_Transform transform;
    Node_Transform previous_transform;
    graph::Input_Pin* control_pin = nullptr;
};
BASE_REFLECT_DECLARE(Node_Emitter);

void node_emitter_update(graph::Node* node);
void node_emitter_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

}  // namespace nodes
