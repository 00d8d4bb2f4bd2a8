#include "cindrova2/nodes/node_shading.h"

#include <algorithm>

#include "base/reflect_define.h"
#include "base/reflect_large.h"
#include "cindrova2/nodes/kinds.h"
#include "cindrova2/nodes/node_import.h"
#include "cindrova2/nodes/node_tables.h"
#include "cindrova2/nodes/node_traversal.h"
#include "graph/parameter.h"
#include "graph/queries.h"

namespace nodes {

BASE_REFLECT_RECORD(Node_Shading_adv_parameters,
                    (shadowing_intensity, shapes_shadowing_intensity, shadowing_scattering, shadow_softness,
                     max_shadow_density, extinction_color, mopf_attenuation, mopf_contribution, mopf_phase_attenuation,
                     mopf_octaves, mopf_phase_excentricity, scattering_intensity, scattering_intensity_shapes,
                     scattering_intensity_ground, scattering_attenuation, scattering_tinting, powder_intensity,
                     ao_active, ao_intensity, ao_intensity_dl, ao_intensity_em, ao_max_attenuation_em,
                     ao_max_attenuation_dl, ao_radius, ao_extinction))
BASE_REFLECT_RECORD(Node_Shading,
                    (node, adv_parameters, remap_parameters, adv_mode, previous_mode, particles_scattering_contribution,
                     direct_scattering_contribution, flames_scattering_contribution_intensity, scattering_radius,
                     scattering_occlusion, master_extinction_color, master_shadowing_intensity,
                     master_shadowing_sharpness, master_smoke_thickness, master_lighting_anisotropy, master_ao,
                     raymarch_sharpening, raymarch_sharpening_intensityS, raymarch_sharpening_intensityF,
                     raymarch_sharpening_intensityT, masking_active, masking_reference, masking_width, masking_low_freq,
                     masking_med_freq, masking_hi_freq, masking_ramp, masking_intensity, color_temp_mix,
                     element_flames_level, flames_coloring_source, flames_remap_range, flames_remap_ramp,
                     flames_remap_clamp, flames_masking_by_flames, flames_masking_by_density, flames_Ramp_color,
                     flames_R_ramp, flames_G_ramp, flames_B_ramp, flames_translucency_active, flames_translucency_level,
                     flames_translucency_width, blackbody_scale, flames_scattering_contribution, flames_density_scale,
                     flames_density_min, blackbody_intensity, flames_alpha, element_smoke_level, color_single_smoke,
                     color_dense_smoke, color_thin_smoke, smoke_R_ramp, smoke_G_ramp, smoke_B_ramp, smoke_density_scale,
                     smoke_density_min, smoke_density_clamp, smoke_coloring_source, smoke_remap_range,
                     smoke_remap_range_temp, smoke_remap_ramp, smoke_remap_by_temp, smoke_blackbody_intensity,
                     element_fuel_level, color_fuel, fuel_density_scale, fuel_density_min))

namespace {

using cindrova_simulator::Flames_Coloring_Type;
using cindrova_simulator::Smoke_Coloring_Type;

const graph::Parameter_Info node_shading_parameters[] = {
#include "cindrova2/nodes/tables/Node_Shading_parameters.inc"
};
#include "cindrova2/nodes/tables/Node_Shading_info.inc"

Node_Shading* shading_data(graph::Node* node) { return graph::node_data<Node_Shading>(node); }

enum class Linked_Mode { None, Combustion, Colored_Smoke };

// The simulation mode of the first enabled Simulation node upstream of the
// first enabled Scene node this node feeds.
Linked_Mode linked_simulation_mode(graph::Node* node) {
    graph::Type_Id scene_type = kind_type(node->info->registry, "Node_Scene");
    graph::Node* scene =
        scene_type ? graph::find_linked_node_of_type(node, graph::Direction::Downstream, scene_type) : nullptr;
    graph::Node* simulation = scene ? graph::find_linked_simulation_node(scene, 1) : nullptr;
    if (!simulation) return Linked_Mode::None;
    graph::i64 mode = 0;
    node_field_integer(simulation, "simulation_mode", &mode);
    return mode == 1 ? Linked_Mode::Colored_Smoke : Linked_Mode::Combustion;
}

// A colour input: whether its pin exists and what is linked to it.
struct Color_Input {
    bool pin = false;
    graph::Pin* linked = nullptr;
    bool gradient() const { return linked && graph::node_is_kind(linked->parent, "Node_Color_Gradient"); }
};

Color_Input color_input(graph::Node* node, std::string_view label) {
    Color_Input c;
    graph::Input_Pin* pin = graph::find_input_pin(node, label);
    c.pin = pin != nullptr;
    c.linked = pin ? graph::first_linked_pin(&pin->base) : nullptr;
    return c;
}

void flames_tab(Node_Shading* d, Linked_Mode mode, std::vector<std::string>* r) {
    if (mode != Linked_Mode::Combustion) {
        r->emplace_back("#hidden flames_Ramp_color");
        return;
    }
    r->emplace_back("element_flames_level");
    if (!d->element_flames_level) r->emplace_back("flames_scattering_contribution");
    const Color_Input fire = color_input(&d->node, "Fire color");
    if (d->element_flames_level || d->flames_scattering_contribution || fire.linked) {
        append_keys(
            r, {"#temperature_histogram_for_flames", "flames_remap_range", "flames_remap_ramp", "flames_remap_clamp",
                "flames_masking_by_flames", "flames_masking_by_density", "flames_coloring_source"});
        switch (d->flames_coloring_source) {
        case Flames_Coloring_Type::Blackbody:
            if (fire.linked) r->emplace_back("#label Fire color is ignored when using blackbody coloring scheme");
            r->emplace_back("blackbody_scale");
            break;
        case Flames_Coloring_Type::Color_Ramp:
            append_with_optional_warning(
                r, "flames_Ramp_color",
                fire.gradient() ? "Gradients are ignored when using color ramp coloring scheme" : "");
            append_keys(r, {"flames_R_ramp", "flames_G_ramp", "flames_B_ramp", "#color_ramp_output_flames"});
            break;
        case Flames_Coloring_Type::Exposed_Color_Gradient:
            append_with_optional_warning(r, "flames_Ramp_color",
                                         !fire.pin ? "Expose the fire color to use a color gradient"
                                         : !fire.linked
                                             ? "Connect the fire color pin to a gradient, color or modulator node"
                                             : "");
            break;
        }
    }
    r->emplace_back("flames_translucency_active");
    if (d->flames_translucency_active) append_keys(r, {"flames_translucency_level", "flames_translucency_width"});
    append_keys(r, {"flames_density_min", "flames_density_scale", "flames_alpha"});
}

void smoke_tab(Node_Shading* d, Linked_Mode mode, std::vector<std::string>* r) {
    r->emplace_back("element_smoke_level");
    const Color_Input smoke = color_input(&d->node, "Smoke color");
    if (!d->element_smoke_level && !smoke.linked) {
        r->emplace_back("#hidden color_single_smoke");
        return;
    }
    if (mode == Linked_Mode::Combustion) {
        r->emplace_back("smoke_remap_by_temp");
        if (d->smoke_remap_by_temp)
            append_keys(r, {"#temperature_histogram_for_smoke", "smoke_remap_range_temp"});
        else
            append_keys(r, {"#smoke_histogram", "smoke_remap_range"});
        append_keys(r, {"smoke_remap_ramp", "smoke_coloring_source"});
        switch (d->smoke_coloring_source) {
        case Smoke_Coloring_Type::Single_Color:
            append_with_optional_warning(
                r, "color_single_smoke",
                smoke.gradient() ? "Gradients are ignored when using single color coloring scheme" : "");
            break;
        case Smoke_Coloring_Type::Color_Ramp:
            if (smoke.linked) r->emplace_back("#label Smoke color is ignored when using color ramp coloring scheme");
            append_keys(r, {"color_thin_smoke", "color_dense_smoke", "smoke_R_ramp", "smoke_G_ramp", "smoke_B_ramp",
                            "#color_ramp_output_smoke"});
            break;
        case Smoke_Coloring_Type::Exposed_Color_Gradient:
            append_with_optional_warning(r, "color_single_smoke",
                                         !smoke.pin ? "Expose the smoke color to use a color gradient"
                                         : !smoke.linked
                                             ? "Connect the smoke color pin to a gradient, color or modulator node"
                                             : "");
            break;
        }
    }
    append_keys(r, {"smoke_density_min", "smoke_density_clamp", "smoke_density_scale"});
}

}  // namespace

void append_with_optional_warning(std::vector<std::string>* result, std::string_view key, std::string_view warning) {
    if (warning.empty())
        result->emplace_back(key);
    else
        result->push_back("#attention " + std::string(key) + " " + std::string(warning));
}

const Node_Shading_adv_parameters& shading_parameters_in_effect(const Node_Shading* d) {
    return d->adv_mode ? d->adv_parameters : d->remap_parameters;
}

void node_shading_get_tabs(graph::Node* node, std::vector<std::string>* r) {
    Node_Shading* d = shading_data(node);
    append_keys(r, {"Lighting", "Scattering"});
    if (d->adv_mode) r->emplace_back("AO (adv)");
    append_keys(r, {"Emissive masking", "Flames", "Smoke", "Fuel", "Rendering"});
}

void node_shading_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* r) {
    Node_Shading* d = shading_data(node);
    if (tab == "Lighting") {
        if (!d->adv_mode)
            append_keys(r, {"adv_mode", "master_shadowing_sharpness", "master_lighting_anisotropy", "master_ao",
                            "master_extinction_color", "master_shadowing_intensity", "master_smoke_thickness"});
        else
            append_keys(r, {"#attention adv_mode Unchecking \"Advanced parameters\" will reset your changes",
                            "adv_parameters.shadowing_intensity", "adv_parameters.shapes_shadowing_intensity",
                            "adv_parameters.max_shadow_density", "adv_parameters.extinction_color"});
    } else if (tab == "Scattering") {
        if (!d->adv_mode)
            append_keys(r, {"direct_scattering_contribution", "flames_scattering_contribution_intensity",
                            "particles_scattering_contribution", "scattering_radius", "scattering_occlusion"});
        else
            append_keys(r, {"adv_parameters.mopf_attenuation", "adv_parameters.mopf_contribution",
                            "adv_parameters.mopf_phase_attenuation", "adv_parameters.mopf_phase_excentricity",
                            "adv_parameters.mopf_octaves", "adv_parameters.shadowing_scattering",
                            "adv_parameters.shadow_softness", "direct_scattering_contribution",
                            "flames_scattering_contribution_intensity", "particles_scattering_contribution",
                            "adv_parameters.scattering_intensity", "adv_parameters.scattering_intensity_shapes",
                            "adv_parameters.scattering_intensity_ground", "scattering_radius", "scattering_occlusion",
                            "adv_parameters.scattering_attenuation", "adv_parameters.scattering_tinting",
                            "adv_parameters.powder_intensity"});
    } else if (tab == "AO (adv)") {
        append_keys(
            r, {"adv_parameters.ao_active", "adv_parameters.ao_intensity", "adv_parameters.ao_intensity_dl",
                "adv_parameters.ao_max_attenuation_dl", "adv_parameters.ao_intensity_em",
                "adv_parameters.ao_max_attenuation_em", "adv_parameters.ao_extinction", "adv_parameters.ao_radius"});
    } else if (tab == "Emissive masking") {
        append_keys(r, {"masking_active", "masking_reference", "masking_width", "masking_ramp", "masking_intensity",
                        "masking_low_freq", "masking_med_freq", "masking_hi_freq"});
    } else if (tab == "Flames") {
        flames_tab(d, linked_simulation_mode(node), r);
    } else if (tab == "Smoke") {
        smoke_tab(d, linked_simulation_mode(node), r);
    } else if (tab == "Fuel") {
        r->emplace_back("element_fuel_level");
        if (d->element_fuel_level && linked_simulation_mode(node) == Linked_Mode::Combustion)
            append_keys(r, {"#fuel_histogram", "color_fuel", "fuel_density_min", "fuel_density_scale"});
    } else if (tab == "Rendering") {
        append_keys(r, {"raymarch_sharpening", "raymarch_sharpening_intensityS", "raymarch_sharpening_intensityF",
                        "raymarch_sharpening_intensityT"});
    }
}

void node_shading_update(graph::Node* node) {
    Node_Shading* d = shading_data(node);
    if (!d->adv_mode) {
        Node_Shading_adv_parameters& p = d->remap_parameters;
        const f64 s = d->master_shadowing_sharpness, t = d->master_smoke_thickness, a = d->master_lighting_anisotropy,
                  o = d->master_ao;
        const f64 k = std::max(1 - s * 0.01, 0.0);
        p.shadowing_intensity = d->master_shadowing_intensity;
        p.shapes_shadowing_intensity = 100;
        p.shadowing_scattering = k * 2.5;
        p.shadow_softness = k * 200;
        p.max_shadow_density = t * 0.01 * 0.5 + 0.01;
        p.extinction_color = p.scattering_tinting = p.ao_extinction = d->master_extinction_color;
        p.mopf_attenuation = 95;
        p.mopf_contribution = 85;
        p.mopf_phase_attenuation = 10;
        p.mopf_octaves = 15;
        p.mopf_phase_excentricity = a * 0.01 * 100;
        p.scattering_intensity = 150;
        p.scattering_intensity_shapes = 100;
        p.scattering_intensity_ground = 25;
        p.scattering_attenuation = 0;
        p.powder_intensity = 0;
        p.ao_active = o * 0.01 > 0;
        p.ao_intensity = o * 0.01 * 100;
        p.ao_intensity_dl = p.ao_intensity_em = 100;
        p.ao_max_attenuation_dl = p.ao_max_attenuation_em = 60 * (o * 0.01) * (o * 0.01) + 35;
        p.ao_radius = 1;
    } else if (!d->previous_mode) {
        // Advanced mode starts from what the simple values gave.
        d->adv_parameters = d->remap_parameters;
    }
    d->previous_mode = d->adv_mode;
    if (d->flames_coloring_source == Flames_Coloring_Type::Exposed_Color_Gradient)
        graph::expose_parameter_by_key(node, "flames_Ramp_color");
    if (d->smoke_coloring_source == Smoke_Coloring_Type::Exposed_Color_Gradient)
        graph::expose_parameter_by_key(node, "color_single_smoke");
}

bool register_node_shading(graph::Registry* registry) {
    Table_Kind kind = NODES_TABLE_KIND(Node_Shading, node_shading_parameters);
    kind.vtable.get_tabs = &node_shading_get_tabs;
    kind.vtable.get_parameters = &node_shading_get_parameters;
    kind.vtable.update = &node_shading_update;
    return register_table_kind(registry, kind);
}

}  // namespace nodes
