#pragma once
// "Shape: Particles": a shape made by a small particle system run on the
// processor by the simulation set-up. The node holds its parameters, its five
// life curves (stored as node metadata) and the live particles.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/nodes/node_transform.h"
#include "cindrova2/simulator/enums_scene.h"
#include "curve/curve.h"
#include "graph/graph.h"

namespace nodes {

// One live particle.
struct Particle_CPU {
    f32 init_lifetime;
    f32 init_size;
    f32 current_life;
    f32 size;
    f32 shrinking;
    f32 dragging;
    std::array<f32, 3> position;
    std::array<f32, 3> velocity;
    int32_t id;
    std::array<f32, 3> rotational_speed;
    bool feedback_collision;
    std::array<f32, 3> feedback_velocity;
    std::array<f32, 3> feedback_normal;
    std::array<f32, 3> feedback_position;
    f32 impact_intensity;
    f32 impact_stored_size;
    std::array<f32, 3> impact_position;
};

constexpr int LIFE_CURVE_SAMPLES = 256;

struct Node_Shape_Particles {
    graph::Node node;
    // Run-time state of the particle system, written by the set-up and never stored.
    bool has_bursted = false;
    f32 particles_emission_accumulation = 0;
    f32 time_before_next_burst = 0;
    int32_t particle_offset = 0;
    std::vector<Particle_CPU> simulation_particles;

    bool shape_active;
    std::array<f64, 3> position;
    std::array<f64, 3> rotation;
    bool parent_control;
    std::array<f64, 3> position_offset;
    std::array<f64, 3> rotation_offset;
    std::array<bool, 3> position_inherit;
    std::array<bool, 3> rotation_inherit;
    std::array<bool, 3> scale_inherit;
    cindrova_simulator::Particles_Spawn_Type spawn_type;
    f64 spawn_rate;
    f64 time_between_bursts;
    graph::Integer burst_size;
    bool emission;
    graph::Integer seed;
    bool capsules;
    f64 capsules_stretching;
    cindrova_simulator::Particles_Initial_Speed_Type initial_speed_type;
    cindrova_simulator::Particles_Initial_Position_Type initial_pos_type;
    std::array<f64, 3> pos_range;
    f64 pos_radius;
    bool pos_surface;
    std::array<f64, 3> cone_direction;
    std::array<f64, 3> min_speed;
    std::array<f64, 3> max_speed;
    bool extreme_speed;
    f64 cone_spread;
    f64 emit_min;
    f64 emit_max;
    f64 gravity;
    f64 speed_scale;
    f64 force_pc;
    f64 advection;
    f64 tightness;
    graph::Min_Max_Float size_range;
    graph::Min_Max_Float life_range;
    graph::Min_Max_Float dragging_pc_range;
    cindrova_simulator::Particles_Collision_Type collisions_shapes;
    cindrova_simulator::Particles_Collision_Type collisions_z_minus;
    cindrova_simulator::Particles_Collision_Type collisions_z_plus;
    cindrova_simulator::Particles_Collision_Type collisions_y_minus;
    cindrova_simulator::Particles_Collision_Type collisions_y_plus;
    cindrova_simulator::Particles_Collision_Type collisions_x_minus;
    cindrova_simulator::Particles_Collision_Type collisions_x_plus;
    f64 collisions_friction;
    f64 collisions_bounce;
    f64 collisions_transfer;
    f64 impact_decay;
    f64 impact_scale;
    f64 impact_life_reduction;
    f64 impact_velocity_scale_life_reduction;
    f64 impact_velocity_scale_size;
    std::array<f64, 3> min_init_rotation_speed;  // degrees per second
    std::array<f64, 3> max_init_rotation_speed;
    // The five life curves: whether each applies, its interpolation, its keys
    // (positions along the particle's life and values; stored as metadata) and
    // its samples, filled every frame by the set-up.
    bool size_scale_by_life;
    curve::Curve_Interpolation size_scale_life_interpolation;
    std::vector<f64> size_scale_life_key_positions;
    std::vector<f64> size_scale_life_key_values;
    std::array<f32, LIFE_CURVE_SAMPLES> size_scale_life_values{};
    bool advection_scale_by_life;
    curve::Curve_Interpolation advection_scale_life_interpolation;
    std::vector<f64> advection_scale_life_key_positions;
    std::vector<f64> advection_scale_life_key_values;
    std::array<f32, LIFE_CURVE_SAMPLES> advection_scale_life_values{};
    bool tightness_scale_by_life;
    curve::Curve_Interpolation tightness_scale_life_interpolation;
    std::vector<f64> tightness_scale_life_key_positions;
    std::vector<f64> tightness_scale_life_key_values;
    std::array<f32, LIFE_CURVE_SAMPLES> tightness_scale_life_values{};
    bool drag_scale_by_life;
    curve::Curve_Interpolation drag_scale_life_interpolation;
    std::vector<f64> drag_scale_life_key_positions;
    std::vector<f64> drag_scale_life_key_values;
    std::array<f32, LIFE_CURVE_SAMPLES> drag_scale_life_values{};
    bool chaos_scale_by_life;
    curve::Curve_Interpolation chaos_scale_life_interpolation;
    std::vector<f64> chaos_scale_life_key_positions;
    std::vector<f64> chaos_scale_life_key_values;
    std::array<f32, LIFE_CURVE_SAMPLES> chaos_scale_life_values{};
    graph::Min_Max_Float chaos_range;
    f64 scale_gravity_size;  // not a parameter
    Node_Transform transform;
    graph::Input_Pin* control_pin = nullptr;
};
BASE_REFLECT_DECLARE(Node_Shape_Particles);

void node_shape_particles_update(graph::Node* node);
void node_shape_particles_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
// Ten entries, the key positions and values of the five curves in order,
// each the array's f64 elements as little-endian bytes.
void node_shape_particles_write_metadata(graph::Node* node, graph::Metadata_Handler* handler);
// Restores the key arrays from those entries. A curve whose positions and
// values differ in length (a damaged or hand-edited project) keeps the keys
// both arrays have, so that every key has a position and a value.
void node_shape_particles_read_metadata(graph::Node* node, graph::Metadata_Handler* handler);
// Frees the key arrays and the live particles.
void node_shape_particles_delete(graph::Node* node);

}  // namespace nodes
