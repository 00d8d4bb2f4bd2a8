#include "cindrova2/nodes/node_particles_emitter.h"

#include <iterator>

#include "base/reflect_define.h"
#include "base/reflect_large.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"
#include "graph/automation.h"

namespace nodes {

BASE_REFLECT_RECORD(
    Node_Particles_Emitter,
    (node, position, rotation, parent_control, position_offset, rotation_offset, position_inherit, rotation_inherit,
     scale_inherit, part_emission_rate, part_emitter_active, part_emission_burst_size, part_emitter_burst,
     part_emitter_burst_reset, part_blend_type, part_type, part_emission_type, part_emission_style,
     part_style_entangled_count, part_style_clumped_count, part_style_clumped_size, part_emission_density,
     part_emission_cluster_size, part_emission_cond, part_emission_velocity_ref, part_emission_box_size,
     part_emission_sphere_radius, part_emission_ellipsoid_size, part_emission_cylinder_height,
     part_emission_cylinder_radius, part_emission_spiral_radius, part_emission_spiral_revolutions,
     part_emission_spiral_height, part_emission_spiral_pinching, part_emission_surface,
     part_emission_torus_major_radius, part_emission_torus_minor_radius, part_emission_jitter, part_emission_frozen,
     part_pause_until_unfreeze, part_unfreeze_min_simulation_force, part_unfreeze_min_particles_force,
     part_unfreeze_with_collision, part_unfreeze_with_mask, part_initial_velocity_type, pos_force_offset,
     part_cone_inherited, part_cone_direction, part_min_speed, part_max_speed, part_extreme_speed, part_cone_spread,
     part_cone_filled, part_cone_rounding, part_emit_limits, part_inject_smoke, part_inject_flames,
     part_inject_temperature, part_uniform_temperature, part_inject_fuel, part_inject_velocity, part_smoke_fading_rate,
     part_flames_fading_rate, part_temperature_fading_rate, part_fuel_fading_rate, part_velocity_fading_rate,
     part_bounce_randomization, part_tightness, part_speed_scale, particles_mass_limits, particles_physics_limits,
     particles_velocity_transfer, part_colliders_repulsion_distance, part_colliders_repulsion_intensity,
     particles_bounciness_limits, particles_friction_limits, particles_force_rnd_coherent, part_display_scale,
     part_gravity_intensity, part_velocity_damping, particles_size_limits, particles_lifetime_limits,
     particles_initial_temperature_type, particles_initial_color_type, particles_initial_color,
     particles_modulation_color, particles_color_filter_type, particles_filter_life_limits,
     particles_filter_size_limits, particles_filter_speed_limits, particles_color_filter_flip, particles_color_boost,
     particles_alpha, particles_alpha_att, particles_color_att, particles_time_rnd, particles_cycle_duration,
     particles_max_speed, particles_noise_frequency, particles_noise_speed, particles_fading_rate,
     particles_fading_probability, particles_velocity_scale, particles_render_type, particles_blur_type,
     particles_velocity_limit, particles_sharpness, particles_roundness, particles_occlusion, part_injection,
     part_bound_type, part_ground_type, part_render, part_inject_light, part_inject_occlusion, seed, transform,
     previous_transform, penultimate_transform))

namespace {

using namespace cindrova_simulator;

const graph::Parameter_Info node_particles_emitter_parameters[] = {
#include "cindrova2/nodes/tables/Node_Particles_Emitter_parameters.inc"
};
#include "cindrova2/nodes/tables/Node_Particles_Emitter_info.inc"

Node_Particles_Emitter* emitter_data(graph::Node* node) { return graph::node_data<Node_Particles_Emitter>(node); }

// The enabled node linked into "Shape", or null.
graph::Node* linked_shape(graph::Node* node) {
    graph::Input_Pin* pin = graph::find_input_pin(node, "Shape");
    graph::Pin* linked = pin ? graph::first_linked_pin(&pin->base) : nullptr;
    return linked && graph::node_is_enabled(linked->parent) ? linked->parent : nullptr;
}

// Primitives from Sphere (0) to Hemisphere (11) have a surface to emit from.
bool allows_surface_emission(graph::Node* shape) {
    if (!graph::node_is_kind(shape, "Node_Shape_Primitive")) return false;
    graph::i64 type = -1;
    return node_field_integer(shape, "type", &type) && type >= 0 && type <= 11;
}

struct Color_Link {
    bool pin = false;
    bool gradient = false;
};

Color_Link color_link(graph::Node* node, std::string_view label) {
    graph::Input_Pin* pin = graph::find_input_pin(node, label);
    graph::Pin* linked = pin ? graph::first_linked_pin(&pin->base) : nullptr;
    return {pin != nullptr, linked && graph::node_is_kind(linked->parent, "Node_Color_Gradient")};
}

// The rows that a non-uniform colour or temperature type adds.
template <class T>
void by_varying_type(T type, std::vector<std::string>* r) {
    switch (int(type)) {
    case int(Particle_Initial_Color_Type::Position_Based):
        append_keys(r, {"particles_noise_frequency", "particles_noise_speed"});
        break;
    case int(Particle_Initial_Color_Type::Cycle_With_Time):
    case int(Particle_Initial_Color_Type::Ping_Pong_With_Time): r->emplace_back("particles_cycle_duration"); break;
    case int(Particle_Initial_Color_Type::Velocity_Based): r->emplace_back("particles_max_speed"); break;
    default: break;
    }
}

void rendering_tab(Node_Particles_Emitter* d, std::vector<std::string>* r) {
    const bool emissive = d->part_type == Particle_Type::Emissive;
    append_keys(r, {"part_render", "part_type", "part_blend_type"});
    if (emissive)
        r->emplace_back("part_inject_light");
    else
        append_keys(r, {"part_inject_occlusion", "particles_occlusion"});
    append_keys(r, {"particles_initial_color_type", "particles_initial_color"});
    if (emissive) r->emplace_back("particles_color_boost");

    const Color_Link initial = color_link(&d->node, "Initial color");
    if (d->particles_initial_color_type != Particle_Initial_Color_Type::Uniform_Color) {
        if (!initial.pin)
            r->emplace_back("#label Expose the initial color to use non uniform color");
        else if (!initial.gradient)
            r->emplace_back("#label Connect initial color to a gradient to use non uniform color");
        by_varying_type(d->particles_initial_color_type, r);
    } else if (initial.gradient) {
        r->emplace_back("#label Connect initial color to a single color node type (not a gradient)");
    }

    append_keys(r, {"particles_color_filter_type", "particles_modulation_color"});
    const Color_Link modulation = color_link(&d->node, "Modulation color");
    if (d->particles_color_filter_type != Particle_Color_Filter_Type::Uniform_Color_Modulation) {
        if (!modulation.pin)
            r->emplace_back("#label Expose the modulation color to use non uniform color");
        else if (!modulation.gradient)
            r->emplace_back("#label Connect modulation color to a gradient to use non uniform color");
        switch (d->particles_color_filter_type) {
        case Particle_Color_Filter_Type::Modulation_Over_Life: r->emplace_back("particles_filter_life_limits"); break;
        case Particle_Color_Filter_Type::Modulation_Over_Size: r->emplace_back("particles_filter_size_limits"); break;
        case Particle_Color_Filter_Type::Modulation_Over_Speed: r->emplace_back("particles_filter_speed_limits"); break;
        default: break;
        }
        r->emplace_back("particles_color_filter_flip");
    } else if (modulation.gradient) {
        r->emplace_back("#label Connect modulation color to a single color node type (not a gradient)");
    }

    if (d->part_blend_type != Particle_Blend_Type::Additive) append_keys(r, {"particles_alpha", "particles_alpha_att"});
    r->emplace_back("particles_color_att");
}

void injection_tab(Node_Particles_Emitter* d, std::vector<std::string>* r) {
    append_keys(r, {"part_injection", "part_inject_smoke"});
    if (d->part_inject_smoke != 0) r->emplace_back("#curve_data3");
    r->emplace_back("particles_initial_temperature_type");
    if (d->particles_initial_temperature_type == Particle_Initial_Temperature_Type::Uniform_Temperature) {
        r->emplace_back("part_uniform_temperature");
    } else {
        r->emplace_back("part_inject_temperature");
        by_varying_type(d->particles_initial_temperature_type, r);
        r->emplace_back("#curve_data1");
    }
    r->emplace_back("#curve_data2");
    r->emplace_back("part_inject_fuel");
    if (d->part_inject_fuel != 0) r->emplace_back("#curve_data4");
    r->emplace_back("part_inject_flames");
    if (d->part_inject_flames != 0) r->emplace_back("#curve_data5");
    r->emplace_back("part_inject_velocity");
    if (d->part_inject_velocity != 0) r->emplace_back("#curve_data6");
}

}  // namespace

void node_particles_emitter_init(graph::Node* node) {
    emitter_data(node);
    using curve::Curve_Preset;
    graph::add_curve(node, "size_by_life_modulation", "Size by life modulation", Curve_Preset::All_on);
    graph::add_curve(node, "temperature_ramp", "Temperature ramp", Curve_Preset::Ramp_up);
    graph::add_curve(node, "temperature_fade_over_life", "Temperature fade over life", Curve_Preset::Ramp_down);
    graph::add_curve(node, "smoke_fade_over_life", "Smoke fade over life", Curve_Preset::Ramp_down);
    graph::add_curve(node, "fuel_fade_over_life", "Fuel fade over life", Curve_Preset::Ramp_down);
    graph::add_curve(node, "flames_fade_over_life", "Flames fade over life", Curve_Preset::Ramp_down);
    graph::add_curve(node, "velocity_fade_over_life", "Velocity fade over life", Curve_Preset::Ramp_down);
}

void node_particles_emitter_get_tabs(graph::Node* node, std::vector<std::string>* r) {
    emitter_data(node);
    append_keys(r, {"Emission", "Transform", "Freeze", "Life", "Initial forces", "Active forces", "Collisions", "Shape",
                    "Rendering", "Injection"});
}

void node_particles_emitter_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* r) {
    Node_Particles_Emitter* d = emitter_data(node);
    if (tab == "Emission") {
        graph::Node* shape = linked_shape(node);
        append_keys(
            r, {"part_emitter_active", "seed", "part_emission_rate", "part_emitter_burst", "part_emission_burst_size"});
        if (allows_surface_emission(shape)) r->emplace_back("part_emission_surface");
        r->emplace_back("part_emission_jitter");
        if (!graph::node_is_kind(shape, "Node_Import")) {
            r->emplace_back("part_emission_style");
            if (d->part_emission_style == Particle_Emission_Style::Entangled)
                r->emplace_back("part_style_entangled_count");
            else if (d->part_emission_style == Particle_Emission_Style::Clumped)
                append_keys(r, {"part_style_clumped_count", "part_style_clumped_size"});
        }
        r->emplace_back("part_emission_cond");
        if (d->part_emission_cond == Particle_Emission_Condition::Velocity_Higher_Than ||
            d->part_emission_cond == Particle_Emission_Condition::Velocity_Lower_Than)
            r->emplace_back("part_emission_velocity_ref");
    } else if (tab == "Transform") {
        append_transform_params(movable_fields(d), r);
    } else if (tab == "Freeze") {
        append_keys(r,
                    {"part_emission_frozen", "part_pause_until_unfreeze", "part_unfreeze_min_simulation_force",
                     "part_unfreeze_min_particles_force", "part_unfreeze_with_collision", "part_unfreeze_with_mask"});
    } else if (tab == "Life") {
        append_keys(r, {"particles_lifetime_limits", "particles_time_rnd"});
    } else if (tab == "Initial forces") {
        r->emplace_back("part_initial_velocity_type");
        switch (d->part_initial_velocity_type) {
        case Particles_Initial_Velocity_Type::Velocity_Range:
            append_keys(r, {"part_min_speed", "part_max_speed", "part_extreme_speed"});
            break;
        case Particles_Initial_Velocity_Type::Velocity_Cone:
            r->emplace_back("part_cone_inherited");
            if (!d->part_cone_inherited) r->emplace_back("part_cone_direction");
            append_keys(r, {"part_cone_spread", "part_cone_filled", "part_emit_limits", "part_cone_rounding"});
            break;
        case Particles_Initial_Velocity_Type::Velocity_From_Position:
            append_keys(r, {"part_emit_limits", "pos_force_offset"});
            break;
        case Particles_Initial_Velocity_Type::Velocity_None: break;
        }
        append_keys(r, {"part_speed_scale", "particles_velocity_transfer", "particles_force_rnd_coherent"});
    } else if (tab == "Active forces") {
        append_keys(r, {"particles_physics_limits", "particles_mass_limits", "part_tightness", "part_gravity_intensity",
                        "part_velocity_damping"});
    } else if (tab == "Collisions") {
        append_keys(r, {"particles_bounciness_limits", "particles_friction_limits", "part_bounce_randomization",
                        "part_colliders_repulsion_distance", "part_colliders_repulsion_intensity", "part_bound_type",
                        "part_ground_type"});
    } else if (tab == "Shape") {
        append_keys(r, {"part_display_scale", "particles_size_limits", "#curve_data0", "particles_sharpness",
                        "particles_roundness", "particles_render_type"});
        if (d->particles_render_type == Particle_Render_Type::Velocity_Aligned ||
            d->particles_render_type == Particle_Render_Type::Velocity_Aligned_Fixed_Size)
            append_keys(r, {"particles_blur_type", "particles_velocity_scale", "particles_velocity_limit"});
    } else if (tab == "Rendering") {
        rendering_tab(d, r);
    } else if (tab == "Injection") {
        injection_tab(d, r);
    }
}

void node_particles_emitter_update(graph::Node* node) { update_movable_transform(movable_fields(emitter_data(node))); }

bool register_node_particles_emitter(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Particles_Emitter, node_particles_emitter_parameters);
    kind.vtable.init = &node_particles_emitter_init;
    kind.vtable.get_tabs = &node_particles_emitter_get_tabs;
    kind.vtable.get_parameters = &node_particles_emitter_get_parameters;
    kind.vtable.update = &node_particles_emitter_update;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
