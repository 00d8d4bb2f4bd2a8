#include "cindrova2/simulator_setup/simulator_setup_shading.h"

#include <cmath>

#include "base/log.h"
#include "cindrova2/nodes/node_ground.h"
#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_skybox.h"
#include "cindrova2/simulator_setup/simulator_setup_internal.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"
#include "graph/parameter.h"
#include "graph/subgraph.h"

namespace cindrova2 {

using cindrova_simulator::Shading_Context;
using cindrova_simulator::Simulation_Context;

namespace {

template <int N, int Tag> void copy_f32(float (&out)[N], const graph::F64_Vector<N, Tag>& v) {
    for (int i = 0; i < N; i++) out[i] = float(v[i]);
}

// Red, green and blue to the power 2.2; a fourth channel unchanged.
void set3(float out[3], float a, float b, float c) {
    out[0] = a;
    out[1] = b;
    out[2] = c;
}

}  // namespace

bool light_is_active(graph::Node* light) {
    auto found = light->info->parameter_name_map.find("active");
    if (found == light->info->parameter_name_map.end()) return true;
    graph::Exposed_Lookup lookup = graph::get_exposed_parameter_by_id(light, found->second);
    if (!lookup.found || !lookup.node) return true;
    graph::Parameter_Info* descriptor = graph::get_kind_parameter_info(lookup.node->info, lookup.id);
    if (!descriptor) return true;
    return *reinterpret_cast<const bool*>(reinterpret_cast<const char*>(lookup.node) + descriptor->offset);
}

void setup_shading_and_environment(nodes::Node_Scene* scene, nodes::Node_Shading* shading, bool vol_connect,
                                   graph::Context* graph, cindrova_simulator::Context* ctx) {
    Shading_Context& sh = ctx->shading_ctx;
    Simulation_Context& sc = ctx->sim_ctx;
    const nodes::Node_Shading_adv_parameters& sel = nodes::shading_parameters_in_effect(shading);

    // 1. Shading.
    sh.has_shading = true;
    copy_f32(sh.extinction_color, sel.extinction_color);
    sh.max_shadow_density = float(0.001 + (vol_connect ? sel.max_shadow_density : 0.0));
    sh.shadow_softness = float(sel.shadow_softness);
    sh.scattering_radius = float(shading->scattering_radius);
    sh.scattering_occlusion = float(shading->scattering_occlusion);
    sh.scattering_intensity = float(sel.scattering_intensity);
    sh.scattering_intensity_shapes = float(sel.scattering_intensity_shapes);
    sh.scattering_intensity_ground = float(sel.scattering_intensity_ground);
    sh.scattering_attenuation = float(sel.scattering_attenuation);
    copy_f32(sh.scattering_tinting, sel.scattering_tinting);
    sh.shadowing_intensity = vol_connect ? float(sel.shadowing_intensity) : 0.0f;
    sh.shadowing_scattering = float(sel.shadowing_scattering);
    sh.shapes_shadowing_intensity = float(sel.shapes_shadowing_intensity);
    sh.powder_intensity = float(sel.powder_intensity);
    sh.mopf_attenuation = float(sel.mopf_attenuation);
    sh.mopf_contribution = float(sel.mopf_contribution);
    sh.mopf_phase_attenuation = float(sel.mopf_phase_attenuation);
    sh.mopf_phase_excentricity = float(sel.mopf_phase_excentricity);
    sh.mopf_octaves = truncate_to_i64(sel.mopf_octaves.value);
    sh.masking_low_freq = float(shading->masking_low_freq);
    sh.masking_med_freq = float(shading->masking_med_freq);
    sh.masking_hi_freq = float(shading->masking_hi_freq);
    linear_color(shading->color_fuel, sh.color_fuel);
    if (shading->smoke_coloring_source == cindrova_simulator::Smoke_Coloring_Type::Single_Color)
        linear_color(shading->color_single_smoke, sh.color_dense_smoke);
    else
        linear_color(shading->color_dense_smoke, sh.color_dense_smoke);
    linear_color(shading->color_thin_smoke, sh.color_thin_smoke);
    sh.blackbody_intensity = float(shading->blackbody_intensity);

    // 2. Lights of this Shading and Scene pair, root graph only.
    sh.lights_data.clear();
    for (graph::Node* n : graph->nodes) {
        if (!graph::node_is<nodes::Node_Light_Point>(n) && !graph::node_is<nodes::Node_Light_Spot>(n) &&
            !graph::node_is<nodes::Node_Light_Directional>(n) && !graph::node_is<nodes::Node_Light_Ambient>(n))
            continue;
        nodes::Node_Shading* s = graph::find_linked_shading_node(n, 2);
        if (s != shading) continue;
        nodes::Node_Scene* sc_node = find_linked_scene_node(&s->node, 2);
        if (sc_node != scene) continue;
        if (!light_is_active(n)) continue;
        sh.lights_data.push_back(light_data_from_node(n));
    }

    // 3. Skybox and its sun.
    cindrova_simulator::Skybox_Data& sky = sh.skybox_data;
    nodes::Node_Skybox* skybox = graph::find_linked_skybox_node(&scene->node);
    sh.has_skybox = skybox != nullptr;
    if (skybox) {
        sky.background_style = skybox->background_style;
        copy_f32(sky.background_color, skybox->background_color);
        copy_f32(sky.background_secondary_color, skybox->background_secondary_color);
        sky.background_intensity = float(skybox->background_intensity);
        sky.background_atm_MIE = float(skybox->background_atm_MIE);
        sky.background_atm_RAYLEIGH = float(skybox->background_atm_RAYLEIGH);
        copy_f32(sky.background_atm_color, skybox->background_atm_color);
        sky.background_shade_min = float(skybox->background_shade_min);
        sky.background_shade_max = float(skybox->background_shade_max);
        nodes::Node_Light_Directional* sun = graph::find_linked_directional_light_node(&skybox->node);
        if (sun) {
            // The sun is taken whatever its "active" parameter says.
            sky.has_sun = true;
            const cindrova_simulator::Light_Data data = light_data_from_node(&sun->node);
            if (data.tag == 2) {
                sky.sun_light_data = data.directional;
            } else {
                log_error("A directional light gave a light record of kind %u", unsigned(data.tag));
                sky.sun_light_data = {};
            }
        } else {
            sky.has_sun = false;
            sky.sun_light_data.intensity = 0;
        }
    } else {
        sky.has_sun = false;
        sky.background_style = cindrova_simulator::Background_Style::None;
    }

    // 4. Ground.
    cindrova_simulator::Ground_Data& gd = sh.ground_data;
    nodes::Node_Ground* ground = graph::find_linked_ground_node(&scene->node);
    sh.has_ground = ground != nullptr;
    if (ground) {
        gd.ground_style = ground->ground_style;
        gd.ground_distance = float(ground->ground_distance);
        gd.ground_scale = float(ground->ground_scale);
        gd.ground_lit_radius = float(ground->ground_lit_radius);
        gd.ground_shadow = float(ground->ground_shadow);
        copy_f32(gd.ground_primary, ground->ground_primary);
        copy_f32(gd.ground_secondary, ground->ground_secondary);
        set3(gd.ground_grid_color, 0.102f, 0.11f, 0.114f);
        set3(gd.ground_major_grid, 0.251f, 0.251f, 0.251f);
        set3(gd.ground_minor_grid, 0.157f, 0.157f, 0.157f);
        set3(gd.ground_axis_x, 0.494f, 0.176f, 0.227f);
        set3(gd.ground_axis_y, 0.055f, 0.33f, 0.004f);
        gd.ground_axis_thickness = 0.5f;
        gd.ground_major_thickness = 0.5f;
        gd.ground_minor_thickness = 0.5f;
        gd.ground_grid_smoothing = 0.75f;
    } else {
        gd.ground_style = cindrova_simulator::Ground_Style::None;
    }

    // 5. Simulation_Context fields.
    sc.smoke_density_scale = float(shading->smoke_density_scale);
    sc.smoke_density_min = float(shading->smoke_density_min);
    sc.smoke_density_clamp = float(shading->smoke_density_clamp);
    sc.flames_density_scale = float(shading->flames_density_scale);
    sc.flames_density_min = float(shading->flames_density_min);
    sc.fuel_density_scale = float(shading->fuel_density_scale);
    sc.fuel_density_min = float(shading->fuel_density_min);
    copy_f32(sc.color_thin_smoke, shading->color_thin_smoke);
    copy_f32(sc.color_dense_smoke, shading->color_dense_smoke);
    sc.smoke_coloring_source = int32_t(shading->smoke_coloring_source);
    remap_range(shading->smoke_remap_range, &sc.smoke_remap_offset, &sc.smoke_remap_scale);
    remap_range(shading->smoke_remap_range_temp, &sc.smoke_remap_offset_temp, &sc.smoke_remap_scale_temp);
    sc.smoke_remap_ramp = float(shading->smoke_remap_ramp);
    sc.smoke_remap_by_temp = shading->smoke_remap_by_temp;
    sc.smoke_R_ramp = float(shading->smoke_R_ramp);
    sc.smoke_G_ramp = float(shading->smoke_G_ramp);
    sc.smoke_B_ramp = float(shading->smoke_B_ramp);
    sc.element_fuel_level = shading->element_fuel_level;
    sc.element_smoke_level = shading->element_smoke_level;
    sc.bloom_intensity = float(scene->bloom_intensity);
}

}  // namespace cindrova2
