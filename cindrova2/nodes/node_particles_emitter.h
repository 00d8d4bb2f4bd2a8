#pragma once
// The "Emitter: Particles" node: spawns GPU particles from a shape and can
// inject flames, fuel, smoke, temperature and velocity from them. Its world
// transform follows the movable-node template (an Import node can drive it
// through "Import control").
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/nodes/node_transform.h"
#include "cindrova2/simulator/enums_render.h"
#include "graph/graph.h"
#include "graph/types.h"

namespace nodes {

struct Node_Particles_Emitter {
    graph::Node node;
    // Transform.
    std::array<f64, 3> position{};
    std::array<f64, 3> rotation{};
    bool parent_control = false;
    std::array<f64, 3> position_offset{};
    std::array<f64, 3> rotation_offset{};
    std::array<bool, 3> position_inherit{};
    std::array<bool, 3> rotation_inherit{};
    std::array<bool, 3> scale_inherit{};
    // Emission.
    f64 part_emission_rate = 0;
    bool part_emitter_active = false;
    f64 part_emission_burst_size = 0;
    bool part_emitter_burst = false;
    bool part_emitter_burst_reset = false;
    cindrova_simulator::Particle_Blend_Type part_blend_type{};
    cindrova_simulator::Particle_Type part_type{};
    cindrova_simulator::Particle_Emission_Type part_emission_type{};  // set from the linked shape
    cindrova_simulator::Particle_Emission_Style part_emission_style{};
    graph::Integer part_style_entangled_count;
    graph::Integer part_style_clumped_count;
    f64 part_style_clumped_size = 0;
    f64 part_emission_density = 0;
    f64 part_emission_cluster_size = 0;
    cindrova_simulator::Particle_Emission_Condition part_emission_cond{};
    f64 part_emission_velocity_ref = 0;
    // Emission geometry.
    std::array<f64, 3> part_emission_box_size{};
    f64 part_emission_sphere_radius = 0;
    std::array<f64, 3> part_emission_ellipsoid_size{};
    f64 part_emission_cylinder_height = 0;
    f64 part_emission_cylinder_radius = 0;
    f64 part_emission_spiral_radius = 0;
    f64 part_emission_spiral_revolutions = 0;
    f64 part_emission_spiral_height = 0;
    f64 part_emission_spiral_pinching = 0;
    bool part_emission_surface = false;
    f64 part_emission_torus_major_radius = 0;
    f64 part_emission_torus_minor_radius = 0;
    f64 part_emission_jitter = 0;
    // Freezing.
    bool part_emission_frozen = false;
    bool part_pause_until_unfreeze = false;
    f64 part_unfreeze_min_simulation_force = 0;
    f64 part_unfreeze_min_particles_force = 0;
    bool part_unfreeze_with_collision = false;
    bool part_unfreeze_with_mask = false;
    // Initial velocity.
    cindrova_simulator::Particles_Initial_Velocity_Type part_initial_velocity_type{};
    std::array<f64, 3> pos_force_offset{};
    bool part_cone_inherited = false;
    std::array<f64, 3> part_cone_direction{};
    std::array<f64, 3> part_min_speed{};
    std::array<f64, 3> part_max_speed{};
    bool part_extreme_speed = false;
    f64 part_cone_spread = 0;
    f64 part_cone_filled = 0;
    f64 part_cone_rounding = 0;
    graph::Min_Max_Float part_emit_limits;
    // Injection and fading.
    f64 part_inject_smoke = 0;
    f64 part_inject_flames = 0;
    graph::Min_Max_Float part_inject_temperature;
    f64 part_uniform_temperature = 0;
    f64 part_inject_fuel = 0;
    f64 part_inject_velocity = 0;
    f64 part_smoke_fading_rate = 0;
    f64 part_flames_fading_rate = 0;
    f64 part_temperature_fading_rate = 0;
    f64 part_fuel_fading_rate = 0;
    f64 part_velocity_fading_rate = 0;
    // Physics.
    f64 part_bounce_randomization = 0;
    f64 part_tightness = 0;
    f64 part_speed_scale = 0;
    graph::Min_Max_Float particles_mass_limits;
    graph::Min_Max_Float particles_physics_limits;
    f64 particles_velocity_transfer = 0;
    f64 part_colliders_repulsion_distance = 0;
    f64 part_colliders_repulsion_intensity = 0;
    graph::Min_Max_Float particles_bounciness_limits;
    graph::Min_Max_Float particles_friction_limits;
    f64 particles_force_rnd_coherent = 0;
    f64 part_display_scale = 0;
    f64 part_gravity_intensity = 0;
    f64 part_velocity_damping = 0;
    graph::Min_Max_Float particles_size_limits;
    graph::Min_Max_Float particles_lifetime_limits;
    // Colour.
    cindrova_simulator::Particle_Initial_Temperature_Type particles_initial_temperature_type{};
    cindrova_simulator::Particle_Initial_Color_Type particles_initial_color_type{};
    graph::Color_Rgba_Gradient particles_initial_color;
    graph::Color_Rgba_Gradient particles_modulation_color;
    cindrova_simulator::Particle_Color_Filter_Type particles_color_filter_type{};
    graph::Min_Max_Float particles_filter_life_limits;
    graph::Min_Max_Float particles_filter_size_limits;
    graph::Min_Max_Float particles_filter_speed_limits;
    bool particles_color_filter_flip = false;
    f64 particles_color_boost = 0;
    f64 particles_alpha = 0;
    f64 particles_alpha_att = 0;
    f64 particles_color_att = 0;
    f64 particles_time_rnd = 0;
    f64 particles_cycle_duration = 0;
    f64 particles_max_speed = 0;
    f64 particles_noise_frequency = 0;
    f64 particles_noise_speed = 0;
    f64 particles_fading_rate = 0;
    f64 particles_fading_probability = 0;
    f64 particles_velocity_scale = 0;
    // Rendering.
    cindrova_simulator::Particle_Render_Type particles_render_type{};
    cindrova_simulator::Particle_Blur_Type particles_blur_type{};
    f64 particles_velocity_limit = 0;
    f64 particles_sharpness = 0;
    f64 particles_roundness = 0;
    f64 particles_occlusion = 0;
    bool part_injection = false;
    cindrova_simulator::Particle_OOB_Type part_bound_type{};
    cindrova_simulator::Particle_OOB_Type part_ground_type{};
    bool part_render = false;
    bool part_inject_light = false;
    bool part_inject_occlusion = false;
    graph::Integer seed;
    // World transform.
    Node_Transform transform;
    Node_Transform previous_transform;
    Node_Transform penultimate_transform;
    graph::Input_Pin* control_pin = nullptr;
};
BASE_REFLECT_DECLARE(Node_Particles_Emitter);

void node_particles_emitter_init(graph::Node* node);
void node_particles_emitter_get_tabs(graph::Node* node, std::vector<std::string>* result);
void node_particles_emitter_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_particles_emitter_update(graph::Node* node);

}  // namespace nodes
