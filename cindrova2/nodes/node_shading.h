#pragma once
// The Shading node: every shading and lighting setting of the volume renderer.
// In simple mode six master values derive the advanced lighting values each
// frame (remap_parameters); in advanced mode the user edits them directly
// (adv_parameters). Readers take adv_parameters when adv_mode is on and
// remap_parameters otherwise.
#include <string>
#include <string_view>
#include <vector>

#include "cindrova2/simulator/enums_render.h"
#include "graph/graph.h"
#include "graph/types.h"

namespace nodes {

using f64 = double;

struct Node_Shading_adv_parameters {
    f64 shadowing_intensity = 0;
    f64 shapes_shadowing_intensity = 0;
    f64 shadowing_scattering = 0;
    f64 shadow_softness = 0;
    f64 max_shadow_density = 0;
    graph::Color_Rgb extinction_color;
    f64 mopf_attenuation = 0;
    f64 mopf_contribution = 0;
    f64 mopf_phase_attenuation = 0;
    graph::Integer mopf_octaves;
    f64 mopf_phase_excentricity = 0;
    f64 scattering_intensity = 0;
    f64 scattering_intensity_shapes = 0;
    f64 scattering_intensity_ground = 0;
    f64 scattering_attenuation = 0;
    graph::Color_Rgb scattering_tinting;
    f64 powder_intensity = 0;
    bool ao_active = false;
    f64 ao_intensity = 0;
    f64 ao_intensity_dl = 0;
    f64 ao_intensity_em = 0;
    f64 ao_max_attenuation_em = 0;
    f64 ao_max_attenuation_dl = 0;
    f64 ao_radius = 0;
    graph::Color_Rgb ao_extinction;
};
BASE_REFLECT_DECLARE(Node_Shading_adv_parameters);

struct Node_Shading {
    graph::Node node;
    Node_Shading_adv_parameters adv_parameters;
    Node_Shading_adv_parameters remap_parameters;
    bool adv_mode = false;
    bool previous_mode = false;
    f64 particles_scattering_contribution = 0;
    f64 direct_scattering_contribution = 0;
    f64 flames_scattering_contribution_intensity = 0;
    f64 scattering_radius = 0;
    f64 scattering_occlusion = 0;
    graph::Color_Rgb master_extinction_color;
    f64 master_shadowing_intensity = 0;
    f64 master_shadowing_sharpness = 0;
    f64 master_smoke_thickness = 0;
    f64 master_lighting_anisotropy = 0;
    f64 master_ao = 0;
    bool raymarch_sharpening = false;
    f64 raymarch_sharpening_intensityS = 0;
    f64 raymarch_sharpening_intensityF = 0;
    f64 raymarch_sharpening_intensityT = 0;
    bool masking_active = false;
    f64 masking_reference = 0;
    f64 masking_width = 0;
    f64 masking_low_freq = 0;
    f64 masking_med_freq = 0;
    f64 masking_hi_freq = 0;
    f64 masking_ramp = 0;
    f64 masking_intensity = 0;
    f64 color_temp_mix = 0;
    bool element_flames_level = false;
    cindrova_simulator::Flames_Coloring_Type flames_coloring_source = cindrova_simulator::Flames_Coloring_Type::Blackbody;
    graph::Min_Max_Float flames_remap_range;
    f64 flames_remap_ramp = 0;
    bool flames_remap_clamp = false;
    f64 flames_masking_by_flames = 0;
    f64 flames_masking_by_density = 0;
    graph::Color_Rgba_Gradient flames_Ramp_color;
    f64 flames_R_ramp = 0;
    f64 flames_G_ramp = 0;
    f64 flames_B_ramp = 0;
    bool flames_translucency_active = false;
    f64 flames_translucency_level = 0;
    f64 flames_translucency_width = 0;
    f64 blackbody_scale = 0;
    bool flames_scattering_contribution = false;
    f64 flames_density_scale = 0;
    f64 flames_density_min = 0;
    f64 blackbody_intensity = 0;
    f64 flames_alpha = 0;
    bool element_smoke_level = false;
    graph::Color_Rgba_Gradient color_single_smoke;
    graph::Color_Rgba color_dense_smoke;
    graph::Color_Rgba color_thin_smoke;
    f64 smoke_R_ramp = 0;
    f64 smoke_G_ramp = 0;
    f64 smoke_B_ramp = 0;
    f64 smoke_density_scale = 0;
    f64 smoke_density_min = 0;
    f64 smoke_density_clamp = 0;
    cindrova_simulator::Smoke_Coloring_Type smoke_coloring_source = cindrova_simulator::Smoke_Coloring_Type::Single_Color;
    graph::Min_Max_Float smoke_remap_range;
    graph::Min_Max_Float smoke_remap_range_temp;
    f64 smoke_remap_ramp = 0;
    bool smoke_remap_by_temp = false;
    f64 smoke_blackbody_intensity = 0;
    bool element_fuel_level = false;
    graph::Color_Rgb color_fuel;
    f64 fuel_density_scale = 0;
    f64 fuel_density_min = 0;
};
BASE_REFLECT_DECLARE(Node_Shading);

void node_shading_get_tabs(graph::Node* node, std::vector<std::string>* result);
void node_shading_get_parameters(graph::Node* node, std::string_view tab, std::vector<std::string>* result);
void node_shading_update(graph::Node* node);

// The advanced lighting values in effect: adv_parameters in advanced mode,
// remap_parameters otherwise.
const Node_Shading_adv_parameters& shading_parameters_in_effect(const Node_Shading* shading);

// Appends the key, or "#attention <key> <warning>" when the warning is not empty.
void append_with_optional_warning(std::vector<std::string>* result, std::string_view key, std::string_view warning);

}  // namespace nodes
