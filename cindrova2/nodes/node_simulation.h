#pragma once
// "Simulation": the global controls of the fluid solver. The node keeps and
// tidies its record; the simulation set-up reads it every frame.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "cindrova2/nodes/node_transform.h"
#include "cindrova2/simulator/enums_simulation.h"
#include "graph/graph.h"

namespace nodes {

enum class Projection_Control_Mode : uint8_t { Simple, Advanced };
enum class Projection_Quality : int64_t { Fast, Balanced, Accurate, Extreme };
BASE_REFLECT_DECLARE(Projection_Control_Mode);
BASE_REFLECT_DECLARE(Projection_Quality);

// The combustion, dissipation and diffusion settings, edited directly in
// advanced mode and derived from three sliders in simple mode.
struct Node_Simulation_adv_parameters {
    bool advect_fuel = false;
    f64 fuel_OIF = 0;
    f64 combustion_ignition_temperature = 0;
    f64 combustion_temperature_gain = 0;
    f64 combustion_flames_gain = 0;
    f64 combustion_fuel_loss = 0;
    f64 combustion_gas_release = 0;
    f64 extinction_smoke_temperature = 0;
    f64 extinction_flames_loss = 0;
    f64 extinction_smoke_gain = 0;
    f64 combustion_prog_combustion = 0;
    f64 combustion_prog_extinction = 0;
    f64 temperature_cooling = 0;
    f64 flames_oxygen_weight = 0;
    f64 force_dissipation_rate = 0;
    f64 smoke_dissipation_rate = 0;
    f64 flames_dissipation_rate = 0;
    f64 fuel_dissipation_rate = 0;
    f64 smoke_dissipation = 0;
    f64 flames_dissipation = 0;
    f64 fuel_dissipation = 0;
    f64 force_diffusion_speed = 0;
    f64 smoke_diffusion_speed = 0;
    f64 color_diffusion_speed = 0;
    f64 temperature_diffusion_speed = 0;
    f64 flames_diffusion_speed = 0;
    f64 fuel_diffusion_speed = 0;
};
BASE_REFLECT_DECLARE(Node_Simulation_adv_parameters);

// The pressure-projection iteration counts and relaxation weights (percent).
struct Projection_Controls {
    graph::Integer projection_iterations;
    graph::Integer multigrid_iterations;
    graph::Integer solve_iterations;
    graph::Integer sor_iterations;
    graph::Integer correction_iterations;
    f64 smooth_omega = 0;
    f64 solve_omega = 0;
    f64 sor_omega = 0;
};
BASE_REFLECT_DECLARE(Projection_Controls);

// One record per Projection_Quality, in its order.
extern const std::array<Projection_Controls, 4> projection_quality_presets;

struct Node_Simulation {
    graph::Node node;
    Node_Simulation_adv_parameters adv_parameters;
    Node_Simulation_adv_parameters remap_parameters;
    bool adv_mode = false;
    bool previous_mode = false;
    f64 master_smoke = 0;
    f64 master_smoke_dissipation = 0;
    f64 master_flame = 0;
    f64 master_expansion = 0;
    std::array<f64, 3> position{};
    bool parent_control = false;
    std::array<f64, 3> position_offset{};
    std::array<bool, 3> position_inherit{};
    std::array<bool, 3> rotation_inherit{};
    std::array<bool, 3> scale_inherit{};
    cindrova_simulator::Upscaler_Setting upscaling{};
    std::array<f64, 3> zero_position_in_units{};
    std::array<graph::Integer, 3> num_voxels{};
    f64 voxel_size = 0;
    bool fast_upscaler = false;
    Node_Transform transform;
    Node_Transform previous_transform;
    graph::Input_Pin* control_pin = nullptr;
    std::array<int64_t, 3> bounds_anchor{};
    std::array<int64_t, 3> bounds_delta{};
    bool should_apply_new_resolution = false;
    uint64_t requested_resolution_hash = 0;
    Projection_Control_Mode projection_control_mode{};
    f64 hourglass_filter_strength = 0;
    bool reuse_pressure_solution = false;
    bool prevent_velocity_leakage = false;
    f64 collision_fudge = 0;
    Projection_Controls projection_controls;
    std::array<graph::Integer, 3> requested_num_voxels{};
    f64 requested_voxel_size = 0;
    cindrova_simulator::Upscaler_Setting requested_upscaling{};
    cindrova_simulator::Zero_Positioning zero_position_x{};
    cindrova_simulator::Zero_Positioning zero_position_y{};
    cindrova_simulator::Zero_Positioning zero_position_z{};
    cindrova_simulator::Advection_Mode velocity_advection_mode{};
    cindrova_simulator::Advection_Mode voxel_advection_mode{};
    cindrova_simulator::Advection_Accuracy advection_accuracy{};
    bool voxel_limiting = false;
    bool velocity_limiting = false;
    std::array<f64, 3> advection_offset{};
    cindrova_simulator::Simulation_Looping_Mode looping_mode{};
    graph::Min_Max_Int loop_bounds;
    cindrova_simulator::Blending_Mode blending_mode{};
    cindrova_simulator::Blending_Curve blending_curve{};
    f64 timestep = 0;
    graph::Integer repeat_frames;
    bool freeze_simulation = false;
    cindrova_simulator::Simulation_Mode simulation_mode{};
    f64 force_tightness_pc = 0;
    f64 buoyancy = 0;
    f64 smoke_weight = 0;
    f64 fuel_weight = 0;
    f64 vorticity = 0;
    f64 vorticity_velocity = 0;
    f64 vorticity_temperature = 0;
    f64 vorticity_smoke = 0;
    f64 vorticity_constant = 0;
    graph::Min_Max_Float vorticity_temperature_range;
    graph::Min_Max_Float vorticity_smoke_range;
    f64 large_vorticity = 0;
    f64 vorticity_ramp = 0;
    cindrova_simulator::Mask_Shape mask_shape{};
    f64 mask_intensity = 0;
    f64 mask_distance = 0;
    f64 overall_gravity = 0;
    bool blocking_floor = false;
    bool blocking_ceiling = false;
    bool blocking_plus_x = false;
    bool blocking_minus_x = false;
    bool blocking_plus_y = false;
    bool blocking_minus_y = false;
    std::array<f64, 3> wind_direction{};
    std::array<f64, 3> wind_randomization{};
    f64 wind_speed = 0;
    f64 wind_chaos = 0;
    f64 shredding_intensity = 0;
    f64 shredding_temp_threshold = 0;
    f64 shredding_threshold_width = 0;
    bool visual_enable = false;
    bool persistent_gizmo = false;
    cindrova_simulator::Vector_Grid_Vis_Mode visual_mode{};
    cindrova_simulator::Vector_Grid_Vis_Arrow_Type visual_arrow_type{};
    cindrova_simulator::Vector_Grid_Vis_Arrow_Color visual_arrow_color{};
    f64 visual_arrow_thiccness = 0;
    f64 visual_voxels_per_arrow = 0;
    f64 visual_density = 0;
    f64 visual_min_size = 0;
    f64 visual_size = 0;
    f64 visual_offset_x = 0;
    f64 visual_offset_y = 0;
    f64 visual_offset_z = 0;
    bool visual_heatmap = false;
    cindrova_simulator::Vector_Grid_Vis_Axis visual_axis{};
    bool visual_limit = false;
    int64_t active_part = 0;  // the viewport handle being dragged, 0 none
    bool part_HQ_rendering = false;
    cindrova_simulator::Particles_Trail_Size part_trail_size{};
    cindrova_simulator::Particles_Trail_Type part_trail_type{};
    f64 part_trail_color_attenuation = 0;
    cindrova_simulator::Particles_Trail_Folding part_trail_folding{};
    f64 part_trail_sphere_radius = 0;
    f64 part_trail_sphere_stretch = 0;
    f64 part_trail_inertia = 0;
    bool part_trail_inverted_ramp = false;
};
BASE_REFLECT_DECLARE(Node_Simulation);

// The kind's operations.
void node_simulation_update(graph::Node* node);
void node_simulation_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_simulation_get_tabs(graph::Node* node, std::vector<std::string>* result);

// The projection preset whose eight values all equal the controls bit for
// bit (the first in preset order), or -1 when none does ("Custom").
int64_t find_projection_quality_preset(const Projection_Controls& controls);
void apply_projection_quality_preset(Node_Simulation* sim, Projection_Quality preset);

// The largest voxel count per axis a grid may have, counting the upscaled
// grid: the 3D texture limit of the devices we run on. A set-up whose device
// reports a lower limit passes it instead (used rounded down to a multiple
// of 32, at least 32); the per-frame update always checks this one.
constexpr int64_t MAX_VOXELS_PER_AXIS = 2048;

// A requested voxel count as it takes effect: truncated to a whole number,
// rounded up to a multiple of 32, at least 32 and at most the limit.
int64_t round_voxel_count(f64 requested, int64_t limit = MAX_VOXELS_PER_AXIS);

// Makes the requested resolution take effect (num_voxels, voxel_size,
// upscaling) and clears should_apply_new_resolution; the values are
// validated as they are applied.
void apply_requested_resolution(Node_Simulation* sim, int64_t limit = MAX_VOXELS_PER_AXIS);

// Sets zero_position_in_units per axis to 0, half or all of the extent
// (num_voxels x voxel_size) for Min, Center and Max, minus transform.position.
void update_zero_position_in_units(Node_Simulation* sim);

// The hash of the requested resolution (requested_num_voxels,
// requested_voxel_size, requested_upscaling) that requested_resolution_hash
// is compared with; never 0, which stands for "not computed yet".
uint64_t hash_requested_resolution(const Node_Simulation& sim);

// Brings values that drive allocation or division into a usable range:
// voxel counts in effect (a multiple of 32 from 32 to the limit, the
// upscaled grid within the limit too, else a lower upscaling), voxel sizes
// (at least 0.001 m), the time step (at least 1 Hz), the repeat frame (at
// least 1) and the loop bounds (a loop of at least one frame). Each repair
// is logged. Answers true when nothing had to change. The project reader
// calls it (through validate_node_values) once a node's values are read;
// the update calls it every frame, so the set-up never sees an unusable
// value.
bool validate_node_simulation(graph::Node* node, int64_t limit = MAX_VOXELS_PER_AXIS);

}  // namespace nodes
