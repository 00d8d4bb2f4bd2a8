#include "cindrova2/nodes/node_simulation.h"

#include <cmath>
#include <cstring>

#include "base/hash.h"
#include "base/log.h"
#include "base/reflect_define.h"
#include "base/reflect_large.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"

namespace nodes {

BASE_REFLECT_ENUM(Projection_Control_Mode, Simple, Advanced)
BASE_REFLECT_ENUM(Projection_Quality, Fast, Balanced, Accurate, Extreme)
BASE_REFLECT_RECORD(Node_Simulation_adv_parameters,
                    (advect_fuel, fuel_OIF, combustion_ignition_temperature, combustion_temperature_gain,
                     combustion_flames_gain, combustion_fuel_loss, combustion_gas_release, extinction_smoke_temperature,
                     extinction_flames_loss, extinction_smoke_gain, combustion_prog_combustion, combustion_prog_extinction,
                     temperature_cooling, flames_oxygen_weight, force_dissipation_rate, smoke_dissipation_rate,
                     flames_dissipation_rate, fuel_dissipation_rate, smoke_dissipation, flames_dissipation,
                     fuel_dissipation, force_diffusion_speed, smoke_diffusion_speed, color_diffusion_speed,
                     temperature_diffusion_speed, flames_diffusion_speed, fuel_diffusion_speed))
BASE_REFLECT_RECORD(Projection_Controls, (projection_iterations, multigrid_iterations, solve_iterations, sor_iterations,
                                          correction_iterations, smooth_omega, solve_omega, sor_omega))
BASE_REFLECT_RECORD(
    Node_Simulation,
    (node, adv_parameters, remap_parameters, adv_mode, previous_mode, master_smoke, master_smoke_dissipation,
     master_flame, master_expansion, position, parent_control, position_offset, position_inherit, rotation_inherit,
     scale_inherit, upscaling, zero_position_in_units, num_voxels, voxel_size, fast_upscaler, transform,
     previous_transform, bounds_anchor, bounds_delta, should_apply_new_resolution, requested_resolution_hash,
     projection_control_mode, hourglass_filter_strength, reuse_pressure_solution, prevent_velocity_leakage,
     collision_fudge, projection_controls, requested_num_voxels, requested_voxel_size, requested_upscaling,
     zero_position_x, zero_position_y, zero_position_z, velocity_advection_mode, voxel_advection_mode,
     advection_accuracy, voxel_limiting, velocity_limiting, advection_offset, looping_mode, loop_bounds, blending_mode,
     blending_curve, timestep, repeat_frames, freeze_simulation, simulation_mode, force_tightness_pc, buoyancy,
     smoke_weight, fuel_weight, vorticity, vorticity_velocity, vorticity_temperature, vorticity_smoke,
     vorticity_constant, vorticity_temperature_range, vorticity_smoke_range, large_vorticity, vorticity_ramp,
     mask_shape, mask_intensity, mask_distance, overall_gravity, blocking_floor, blocking_ceiling, blocking_plus_x,
     blocking_minus_x, blocking_plus_y, blocking_minus_y, wind_direction, wind_randomization, wind_speed, wind_chaos,
     shredding_intensity, shredding_temp_threshold, shredding_threshold_width, visual_enable, persistent_gizmo,
     visual_mode, visual_arrow_type, visual_arrow_color, visual_arrow_thiccness, visual_voxels_per_arrow,
     visual_density, visual_min_size, visual_size, visual_offset_x, visual_offset_y, visual_offset_z, visual_heatmap,
     visual_axis, visual_limit, active_part, part_HQ_rendering, part_trail_size, part_trail_type,
     part_trail_color_attenuation, part_trail_folding, part_trail_sphere_radius, part_trail_sphere_stretch,
     part_trail_inertia, part_trail_inverted_ramp))

namespace {

using cindrova_simulator::Simulation_Mode;
using cindrova_simulator::Upscaler_Setting;

#include "cindrova2/nodes/tables/Node_Simulation_info.inc"
const graph::Parameter_Info node_simulation_parameters[] = {
#include "cindrova2/nodes/tables/Node_Simulation_parameters.inc"
};

Node_Simulation* simulation(graph::Node* node) { return graph::node_data<Node_Simulation>(node); }

bool combustion(const Node_Simulation* s) { return s->simulation_mode == Simulation_Mode::Combustion; }

void append_adv(std::vector<std::string>* result, std::initializer_list<const char*> fields) {
    for (const char* f : fields) result->push_back(std::string("adv_parameters.") + f);
}

void append_locked(std::vector<std::string>* result, bool locked, const char* key) {
    result->push_back(locked ? std::string("#locked ") + key : std::string(key));
}

// The effective combustion settings of simple mode: the advanced set with
// its combustion part driven by the three sliders.
void remap_from_masters(Node_Simulation* s) {
    Node_Simulation_adv_parameters& r = s->remap_parameters;
    r = s->adv_parameters;
    const f64 smoke = s->master_smoke * 0.01;
    const f64 flame = s->master_flame * 0.01;
    const f64 expansion = s->master_expansion * 0.01;
    r.advect_fuel = true;
    r.fuel_OIF = flame * 100;
    r.combustion_ignition_temperature = 2600;
    r.combustion_temperature_gain = 12000 * flame;
    r.combustion_flames_gain = 100;
    r.combustion_fuel_loss = (60 - 20 * flame) - 20 * flame;
    r.combustion_gas_release = expansion * 300;
    r.extinction_smoke_temperature = 2160;
    r.extinction_flames_loss = 100;
    r.extinction_smoke_gain = smoke * 100;
    r.combustion_prog_combustion = 50;
    r.combustion_prog_extinction = 50;
    r.flames_oxygen_weight = 100;
}

int64_t upscale_factor(Upscaler_Setting u) {
    switch (u) {
    case Upscaler_Setting::X2: return 2;
    case Upscaler_Setting::X3: return 3;
    case Upscaler_Setting::X4: return 4;
    default: return 1;
    }
}

// The limit as voxel counts can meet it: a multiple of 32, at least 32.
int64_t usable_limit(int64_t limit) { return std::max<int64_t>(32, limit / 32 * 32); }

// A voxel count in effect: a multiple of 32 from 32 to the limit.
bool valid_voxel_count(f64 n, int64_t limit) {
    return std::isfinite(n) && n >= 32 && n <= f64(usable_limit(limit)) && std::fmod(n, 32) == 0;
}

bool fix_voxel_size(f64* size, const char* key) {
    if (std::isfinite(*size) && *size >= 0.001) return true;
    log_warn("Simulation: %s %g is unusable, set to 0.001 m", key, *size);
    *size = 0.001;
    return false;
}

}  // namespace

const std::array<Projection_Controls, 4> projection_quality_presets = {{
    {1, 1, 24, 4, 2, 120, 170, 180},
    {1, 2, 28, 8, 3, 120, 170, 180},
    {1, 3, 32, 16, 4, 120, 170, 180},
    {1, 4, 36, 32, 4, 120, 170, 180},
}};

int64_t find_projection_quality_preset(const Projection_Controls& controls) {
    static_assert(sizeof(Projection_Controls) == 8 * sizeof(f64), "the controls are eight f64 without padding");
    for (size_t i = 0; i < projection_quality_presets.size(); i++)
        if (std::memcmp(&controls, &projection_quality_presets[i], sizeof controls) == 0) return int64_t(i);
    return -1;
}

void apply_projection_quality_preset(Node_Simulation* s, Projection_Quality preset) {
    const size_t i = size_t(preset);
    if (i < projection_quality_presets.size()) s->projection_controls = projection_quality_presets[i];
}

int64_t round_voxel_count(f64 requested, int64_t limit) {
    limit = usable_limit(limit);
    if (!std::isfinite(requested) || requested < 32) return 32;
    if (requested >= f64(limit)) return limit;
    const int64_t whole = int64_t(requested);
    return (whole + 31) / 32 * 32;
}

void apply_requested_resolution(Node_Simulation* s, int64_t limit) {
    for (int i = 0; i < 3; i++) s->num_voxels[i] = f64(round_voxel_count(s->requested_num_voxels[i], limit));
    s->voxel_size = s->requested_voxel_size;
    s->upscaling = s->requested_upscaling;
    s->should_apply_new_resolution = false;
    validate_node_simulation(&s->node, limit);
}

void update_zero_position_in_units(Node_Simulation* s) {
    using cindrova_simulator::Zero_Positioning;
    const Zero_Positioning zero[3] = {s->zero_position_x, s->zero_position_y, s->zero_position_z};
    for (int i = 0; i < 3; i++) {
        const f64 f = zero[i] == Zero_Positioning::Min ? 0 : zero[i] == Zero_Positioning::Center ? 0.5 : 1;
        s->zero_position_in_units[i] = f * s->num_voxels[i] * s->voxel_size - s->transform.position[i];
    }
}

uint64_t hash_requested_resolution(const Node_Simulation& s) {
    uint64_t h = base::FNV64_OFFSET;
    for (const graph::Integer& n : s.requested_num_voxels) h = base::fnv1a_64(&n.value, sizeof n.value, h);
    h = base::fnv1a_64(&s.requested_voxel_size, sizeof s.requested_voxel_size, h);
    const uint8_t upscaling = uint8_t(s.requested_upscaling);
    h = base::fnv1a_64(&upscaling, 1, h);
    return h ? h : 1;
}

bool validate_node_simulation(graph::Node* node, int64_t limit) {
    Node_Simulation* s = simulation(node);
    limit = usable_limit(limit);
    bool ok = true;
    for (int i = 0; i < 3; i++) {
        if (valid_voxel_count(s->num_voxels[i], limit)) continue;
        const int64_t fixed = round_voxel_count(s->num_voxels[i], limit);
        log_warn("Simulation: voxel count %g on axis %d is unusable, set to %lld", f64(s->num_voxels[i]), i,
                 (long long)fixed);
        s->num_voxels[i] = f64(fixed);
        ok = false;
    }
    if (uint8_t(s->upscaling) > uint8_t(Upscaler_Setting::X4)) {
        log_warn("Simulation: unknown upscaling %d, set to none", int(s->upscaling));
        s->upscaling = Upscaler_Setting::None;
        ok = false;
    }
    // The upscaled grid must fit the device as well: lower the factor until it does.
    int64_t largest = 0;
    for (int i = 0; i < 3; i++) largest = std::max(largest, int64_t(s->num_voxels[i].value));
    while (s->upscaling != Upscaler_Setting::None && largest * upscale_factor(s->upscaling) > limit) {
        const auto lower = Upscaler_Setting(uint8_t(s->upscaling) - 1);
        log_warn("Simulation: upscaled grid of %lld voxels exceeds %lld, upscaling lowered to %s",
                 (long long)(largest * upscale_factor(s->upscaling)), (long long)limit,
                 lower == Upscaler_Setting::None ? "none" : lower == Upscaler_Setting::X2 ? "x2" : "x3");
        s->upscaling = lower;
        ok = false;
    }
    ok &= fix_voxel_size(&s->voxel_size, "voxel size");
    ok &= fix_voxel_size(&s->requested_voxel_size, "requested voxel size");
    if (!std::isfinite(s->timestep) || s->timestep < 1) {
        log_warn("Simulation: timestep %g Hz is unusable, set to 1 Hz", s->timestep);
        s->timestep = 1;
        ok = false;
    }
    if (!std::isfinite(s->repeat_frames) || s->repeat_frames < 1) {
        log_warn("Simulation: repeat frame %g is unusable, set to 1", f64(s->repeat_frames));
        s->repeat_frames = 1;
        ok = false;
    }
    graph::Min_Max_Int& loop = s->loop_bounds;
    if (!std::isfinite(loop[0]) || loop[0] < 0) {
        log_warn("Simulation: loop start %g is unusable, set to 0", loop[0]);
        loop[0] = 0;
        ok = false;
    }
    if (!std::isfinite(loop[1]) || loop[1] <= loop[0]) {
        log_warn("Simulation: loop end %g is not after the loop start %g, set to %g", loop[1], loop[0], loop[0] + 1);
        loop[1] = loop[0] + 1;
        ok = false;
    }
    return ok;
}

void node_simulation_update(graph::Node* node) {
    Node_Simulation* s = simulation(node);
    update_movable_transform(movable_fields(s));
    if (s->adv_mode) {
        if (!s->previous_mode) s->adv_parameters = s->remap_parameters;
    } else {
        remap_from_masters(s);
    }
    s->previous_mode = s->adv_mode;
    validate_node_simulation(node);
}

void node_simulation_get_tabs(graph::Node* node, std::vector<std::string>* result) {
    Node_Simulation* s = simulation(node);
    append_keys(result, {"Domain", "Simulation", "Time Control", "Projection"});
    if (combustion(s)) result->emplace_back("Combustion");
    append_keys(result,
                {"Dissipation", "Diffusion", "Vorticity", "Force", "Wind", "Shredding", "Mask", "Visual", "Particles"});
}

void node_simulation_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result) {
    using cindrova_simulator::Advection_Mode;
    using cindrova_simulator::Particles_Trail_Size;
    using cindrova_simulator::Particles_Trail_Type;
    using cindrova_simulator::Simulation_Looping_Mode;
    Node_Simulation* s = simulation(node);
    if (tab == "Domain") {
        append_keys(result, {"#current_size", "requested_num_voxels", "requested_voxel_size", "requested_upscaling",
                             "#apply_new_resolution", "fast_upscaler", "zero_position_x", "zero_position_y",
                             "zero_position_z"});
        append_transform_params(movable_fields(s), result);
    } else if (tab == "Simulation") {
        append_keys(result, {"simulation_mode", "advection_mode", "velocity_advection_mode"});
        if (s->velocity_advection_mode == Advection_Mode::Cubic) result->emplace_back("velocity_limiting");
        result->emplace_back("voxel_advection_mode");
        if (s->voxel_advection_mode == Advection_Mode::Cubic) result->emplace_back("voxel_limiting");
        append_keys(result, {"advection_accuracy", "advection_offset"});
    } else if (tab == "Time Control") {
        if (s->looping_mode == Simulation_Looping_Mode::Loop_Simulation) {
            append_keys(result,
                        {"#attention looping_mode Note: The following functionality does not work with the Loop "
                         "Simulation mode: upscaling, GPU-particles, shape particles.\nThis mode is slower to "
                         "compute and uses more memory; using sharp gradients can cause flickering. Consume at your "
                         "own risk",
                         "#loop_bounds"});
        } else {
            result->emplace_back("looping_mode");
        }
        switch (s->looping_mode) {
        case Simulation_Looping_Mode::Repeat_Simulation:
            append_keys(result, {"repeat_frames", "freeze_simulation"});
            break;
        case Simulation_Looping_Mode::Loop_Simulation:
            append_keys(result, {"blending_mode", "blending_curve", "freeze_simulation"});
            break;
        default: result->emplace_back("freeze_simulation"); break;
        }
        result->emplace_back("timestep");
    } else if (tab == "Projection") {
        append_keys(result, {"hourglass_filter_strength", "reuse_pressure_solution", "prevent_velocity_leakage",
                             "collision_fudge", "projection_control_mode", "#projection_controls_quality"});
        if (s->projection_control_mode == Projection_Control_Mode::Advanced) {
            const bool locked = s->prevent_velocity_leakage;
            result->emplace_back("projection_controls.projection_iterations");
            append_locked(result, locked, "projection_controls.multigrid_iterations");
            append_locked(result, locked, "projection_controls.solve_iterations");
            append_keys(result, {"projection_controls.sor_iterations", "projection_controls.correction_iterations"});
            append_locked(result, locked, "projection_controls.smooth_omega");
            append_locked(result, locked, "projection_controls.solve_omega");
            result->emplace_back("projection_controls.sor_omega");
        }
    } else if (tab == "Combustion") {
        if (s->adv_mode) {
            result->emplace_back("#attention adv_mode Unchecking \"Advanced parameters\" will reset your changes");
            append_adv(result, {"advect_fuel", "fuel_OIF", "flames_oxygen_weight", "combustion_ignition_temperature",
                                "combustion_temperature_gain", "combustion_flames_gain", "combustion_fuel_loss",
                                "combustion_gas_release", "extinction_flames_loss", "extinction_smoke_temperature",
                                "extinction_smoke_gain", "combustion_prog_combustion", "combustion_prog_extinction"});
        } else {
            append_keys(result, {"adv_mode", "master_smoke", "master_flame", "master_expansion"});
        }
    } else if (tab == "Dissipation") {
        if (combustion(s))
            append_adv(result, {"temperature_cooling", "force_dissipation_rate", "smoke_dissipation_rate",
                                "flames_dissipation_rate", "fuel_dissipation_rate", "smoke_dissipation",
                                "flames_dissipation", "fuel_dissipation"});
        else
            append_adv(result, {"force_dissipation_rate", "smoke_dissipation_rate", "smoke_dissipation"});
    } else if (tab == "Diffusion") {
        append_adv(result, {"smoke_diffusion_speed"});
        if (combustion(s))
            append_adv(result, {"temperature_diffusion_speed", "fuel_diffusion_speed", "flames_diffusion_speed"});
        else
            append_adv(result, {"color_diffusion_speed"});
        append_adv(result, {"force_diffusion_speed"});
    } else if (tab == "Vorticity") {
        append_keys(result,
                    {"vorticity", "large_vorticity", "vorticity_velocity", "vorticity_temperature", "vorticity_smoke",
                     "vorticity_constant", "vorticity_temperature_range", "vorticity_smoke_range", "vorticity_ramp"});
    } else if (tab == "Force") {
        append_keys(result, {"force_tightness_pc", "buoyancy", "smoke_weight"});
        if (combustion(s)) result->emplace_back("fuel_weight");
        append_keys(result, {"overall_gravity", "blocking_floor", "blocking_ceiling", "blocking_minus_x",
                             "blocking_plus_x", "blocking_minus_y", "blocking_plus_y"});
    } else if (tab == "Wind") {
        append_keys(result, {"wind_direction", "wind_randomization", "wind_speed", "wind_chaos"});
    } else if (tab == "Shredding") {
        append_keys(result, {"shredding_intensity", "shredding_temp_threshold", "shredding_threshold_width"});
    } else if (tab == "Mask") {
        append_keys(result, {"mask_shape", "mask_intensity", "mask_distance"});
    } else if (tab == "Visual") {
        append_gizmo_rows(s->visual_enable, true, s->visual_mode, result);
    } else if (tab == "Particles") {
        append_keys(result, {"part_HQ_rendering", "part_render_type", "part_trail_size"});
        if (s->part_trail_size == Particles_Trail_Size::_1) return;
        result->emplace_back("part_trail_type");
        if (s->part_trail_type == Particles_Trail_Type::Sphere)
            append_keys(result, {"part_trail_sphere_radius", "part_trail_sphere_stretch"});
        else
            append_keys(result, {"part_trail_folding", "part_trail_color_attenuation", "part_trail_inertia",
                                 "part_trail_inverted_ramp"});
    }
}

bool register_node_simulation(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Simulation, node_simulation_parameters);
    kind.vtable = {.update = &node_simulation_update,
                   .get_parameters = &node_simulation_get_parameters,
                   .get_tabs = &node_simulation_get_tabs};
    return register_table_kind(registry, kind);
}

}  // namespace nodes
