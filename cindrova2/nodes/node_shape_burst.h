#pragma once
// "Shape: Burst": a number of spheres, cylinders, rings, hollow spheres or
// spikes spread over a box or an ellipsoid that appear in a chosen order and
// expand over time. The simulation set-up keeps the trigger state here.
#include <string>
#include <vector>

#include "cindrova2/nodes/node_movable_fields.h"
#include "cindrova2/nodes/node_transform.h"
#include "cindrova2/simulator/enums_simulation.h"
#include "graph/graph.h"

namespace nodes {

struct Node_Shape_Burst {
    graph::Node node;
    bool shape_active = false;
    NODES_MOVABLE_ROTATING_FIELDS
    graph::Integer element_count;
    graph::Integer seed;
    cindrova_simulator::Burst_Shape_Type burst_shape_type{};
    bool shape_relative_thickness_on = false;
    f64 shape_relative_thickness = 0;
    f64 shape_thickness = 0;
    bool shape_relative_width_on = false;
    f64 shape_relative_width = 0;
    f64 shape_width = 0;
    std::array<f64, 3> shape_rotation{};
    std::array<f64, 3> rotation_randomness{};
    cindrova_simulator::Burst_Emission_Type burst_emission_type{};
    cindrova_simulator::Burst_Distribution_Shape distribution_shape{};
    f64 extend_x_axis = 0;
    f64 extend_y_axis = 0;
    f64 extend_z_axis = 0;
    graph::Min_Max_Float sphere_initial_radius;
    cindrova_simulator::Burst_Size_Distribution_Type radius_distribution{};
    bool trigger = false;
    cindrova_simulator::Burst_Trigger_Order trigger_order{};
    // Trigger state kept by the set-up between frames; never stored in
    // projects (left out of the reflection): trigger at the last evaluation,
    // the simulation time of that evaluation, and the time of the last rising
    // edge plus 10000 (0 when none since the last time reset).
    bool previous_trigger = false;
    f64 previous_time = 0;
    f64 last_trigger_time = 0;
    f64 complete_burst_duration = 0;
    f64 complete_burst_interval = 0;
    graph::Min_Max_Float sphere_expansion_duration;
    graph::Min_Max_Float sphere_expansion_range;
    f64 velocity_injection = 0;
    Node_Transform transform;
    graph::Input_Pin* control_pin = nullptr;
};
BASE_REFLECT_DECLARE(Node_Shape_Burst);

void node_shape_burst_init(graph::Node* node);
void node_shape_burst_delete(graph::Node* node);
void node_shape_burst_update(graph::Node* node);
void node_shape_burst_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

// The trigger step of the set-up at simulation time t: a time that went
// back (a reset) clears the state; a rising edge of trigger records
// t + 10000. Answers true on a rising edge.
bool shape_burst_step_trigger(Node_Shape_Burst* burst, f64 t);

// Brings the shape count, which sizes the set-up's shape list, into 1..20
// (logged). Answers true when nothing had to change. The project reader
// calls it once a node's values are read; the update calls it every frame.
bool validate_node_shape_burst(graph::Node* node);

}  // namespace nodes
