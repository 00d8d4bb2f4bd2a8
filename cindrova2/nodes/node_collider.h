#pragma once
// "Collider": the shapes plugged into it become an obstacle for the fluid,
// the particles or both. It is movable; when it moves it can push the fluid
// by giving it its velocity, and it can be drawn as a surface.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/nodes/node_enums.h"
#include "cindrova2/nodes/node_transform.h"
#include "graph/graph.h"

namespace nodes {

// What a collider or a force acts on.

struct Node_Collider {
    graph::Node node;
    Volume_Particle_Mode mode;
    std::array<f64, 3> position;
    std::array<f64, 3> rotation;
    bool parent_control;
    std::array<f64, 3> position_offset;
    std::array<f64, 3> rotation_offset;
    std::array<bool, 3> position_inherit;
    std::array<bool, 3> rotation_inherit;
    std::array<bool, 3> scale_inherit;
    f64 velocity_transfer;  // percent
    bool collider_active;
    bool do_collisions;
    bool ignore_collisions;
    bool show_collider;
    bool collider_emit_light;
    bool shadow_caster;
    graph::Color_Rgb collider_albedo;
    graph::Color_Rgb collider_emissive;
    f64 collider_emissive_intensity;
    Node_Transform transform;           // the root placement now
    Node_Transform previous_transform;  // one frame earlier
    graph::Input_Pin* control_pin = nullptr;
};
BASE_REFLECT_DECLARE(Node_Collider);

void node_collider_update(graph::Node* node);
void node_collider_update_from_time(graph::Node* node, f64 time);
void node_collider_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);

// The movable-node update of a collider's root.
void update_control_pin_collider(Node_Collider* collider);

}  // namespace nodes
