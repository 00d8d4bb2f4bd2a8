#include "cindrova2/simulator_setup/simulator_setup_render.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "base/math.h"
#include "cindrova2/nodes/node_ground.h"
#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/gpu_zone.h"
#include "cindrova2/simulator/panic.h"
#include "cindrova2/simulator_setup/simulator_setup_convert.h"
#include "cindrova2/simulator_setup/simulator_setup_gradients.h"
#include "cindrova2/simulator_setup/simulator_setup_masking.h"
#include "graph/queries.h"

namespace cindrova2 {

namespace cs = cindrova_simulator;

namespace {

// The quality fields that both the viewport preferences and the project's
// export quality provide.
struct Quality {
    bool raymarch_tricubic, raymarch_tricubic_smoke, raymarch_tricubic_shadows, raymarch_tricubic_ambient;
    double raymarch_tricubic_intensity;
    bool raymarch_HQgradients;
    double raymarch_step_len;
    bool raymarch_dithering;
    double raymarch_dithering_intensity;
    cs::SDF_Aa_Mode SDF_aa;
    cs::SOIT_Quality SOIT_quality;
};

Quality quality_of(const Render_Quality_Settings& q) {
    return {q.raymarch_tricubic,
            q.raymarch_tricubic_smoke,
            q.raymarch_tricubic_shadows,
            q.raymarch_tricubic_ambient,
            q.raymarch_tricubic_intensity,
            q.raymarch_HQgradients,
            q.raymarch_step_len,
            q.raymarch_dithering,
            q.raymarch_dithering_intensity,
            q.SDF_aa == SDF_Aa_Mode::FXAA ? cs::SDF_Aa_Mode::FXAA : cs::SDF_Aa_Mode::None,
            q.SOIT_quality == SOIT_Quality::High ? cs::SOIT_Quality::High : cs::SOIT_Quality::Low};
}

void setup_postprocess(const nodes::Node_Scene* scene, cs::Simulation_Context& sim_ctx) {
    cs::Uniforms_Postprocess& p = sim_ctx.uniforms_postprocess;
    p.hdr_tonemapping_mode = int32_t(scene->hdr_tonemapping_mode);
    p.exposure = float(scene->exposure);
    p.real_gamma = float(scene->real_gamma);
    p.color_vibrance = float(scene->color_vibrance);
    p.bloom_intensity = float(scene->bloom_intensity);
    p.bloom_radius = float(scene->bloom_radius);
    p.brightness = float(scene->brightness);
    p.contrast = float(scene->contrast);
    p.saturation = float(scene->saturation);
    p.checkerboard_rendering = sim_ctx.vp_checkerboard_rendering;

    cs::Uniforms_Postprocess_Secondary& s = sim_ctx.uniforms_postprocess_secondary;
    s.tonemap_dithering = pc(scene->tonemap_dithering);
    s.rendering_style = int32_t(scene->rendering_style);
    s.dither_type = int32_t(scene->dither_type);
    s.edge_detect_style = int32_t(scene->edge_detect_style);
    s.remap_style = int32_t(scene->remap_style);
    s.remap_dither_type = int32_t(scene->remap_dither_type);
    s.quantization_RGB = round_to_i32(scene->quantization_RGB);
    s.pixel_size = round_to_i32(scene->pixel_size);
    s.quantization_Hue = round_to_i32(scene->quantization_Hue);
    s.quantization_Value = round_to_i32(scene->quantization_Value);
    s.quantization_Saturation = round_to_i32(scene->quantization_Saturation);
    s.chromatic_abb_iterations = round_to_i32(scene->chromatic_abb_iterations);
    s.vignette_width = round_to_i32(scene->vignette_width);
    s.vignette_offset = round_to_i32(scene->vignette_offset);
    s.remap_dither_size = round_to_i32(scene->remap_dither_size);
    s.quantization_dithering = float(scene->quantization_dithering);
    s.post_proc_extra_AKF_radius = float(scene->post_proc_extra_AKF_radius);
    s.post_proc_extra_FDOG_sigma_m = float(scene->post_proc_extra_FDOG_sigma_m);
    s.post_proc_extra_FDOG_phi = float(scene->post_proc_extra_FDOG_phi);
    s.post_proc_extra_FXDOG_sigma_m = float(scene->post_proc_extra_FXDOG_sigma_m);
    s.post_proc_extra_FXDOG_contrast = float(scene->post_proc_extra_FXDOG_contrast);
    s.post_proc_extra_FXDOG_luminosity = float(scene->post_proc_extra_FXDOG_luminosity);
    s.post_proc_extra_GAU_sigma = float(scene->post_proc_extra_GAU_sigma);
    s.post_proc_extra_LIC_sigma = float(scene->post_proc_extra_LIC_sigma);
    s.post_proc_extra_P_FDOG_sigma_e = float(scene->post_proc_extra_P_FDOG_sigma_e);
    s.post_proc_extra_P_FDOG_sigma_r = float(scene->post_proc_extra_P_FDOG_sigma_r);
    s.post_proc_extra_P_FDOG_tau = float(scene->post_proc_extra_P_FDOG_tau);
    s.post_proc_extra_P_FXDOG_sigma = float(scene->post_proc_extra_P_FXDOG_sigma);
    s.post_proc_extra_P_FXDOG_k = float(scene->post_proc_extra_P_FXDOG_k);
    s.post_proc_extra_P_FXDOG_p = float(scene->post_proc_extra_P_FXDOG_p);
    s.remap_ramp = float(scene->remap_ramp);
    s.remap_dither_intensity = float(scene->remap_dither_intensity);
    s.remap_weight_channels = scene->remap_weight_channels;
    s.kuwahara_intensity = pc(scene->kuwahara_intensity);
    s.chromatic_abb_distort = pc(scene->chromatic_abb_distort);
    s.post_proc_extra_AKF_sharpness = pc(scene->post_proc_extra_AKF_sharpness);
    s.vignette_roundness = pc(scene->vignette_roundness);
    s.vignette_intensity = pc(scene->vignette_intensity);
    s.edge_detect_base = pc(scene->edge_detect_base);
    s.post_proc_extra_AKF_anisotropy = pc(scene->post_proc_extra_AKF_aniso);
    copy3(scene->edge_detect_color.e, s.edge_detect_color);
    s.edge_detect_ramp = float(1.0 / scene->edge_detect_ramp);
}

void setup_raymarch_look(const nodes::Node_Scene* scene, const nodes::Node_Shading* shading,
                         const nodes::Node_Simulation* sim, bool show_simulation, double ground_distance,
                         cs::Uniforms_Raymarch& r) {
    const nodes::Node_Shading_adv_parameters& sel = nodes::shading_parameters_in_effect(shading);
    linear_color(shading->color_thin_smoke.e, r.color_thin_smoke);
    linear_color(shading->smoke_coloring_source != cs::Smoke_Coloring_Type::Single_Color
                     ? shading->color_dense_smoke.e
                     : shading->color_single_smoke.e,
                 r.color_dense_smoke);
    copy3(shading->color_fuel.e, r.color_fuel);
    r.fuel_density_min = pc(shading->fuel_density_min);
    r.fuel_density_scale = pc(shading->fuel_density_scale);
    r.smoke_density_min = pc(shading->smoke_density_min);
    r.smoke_density_clamp = pc(shading->smoke_density_clamp);
    r.smoke_density_scale = pc(shading->smoke_density_scale);
    r.flames_density_min = pc(shading->flames_density_min);
    r.flames_density_scale = pc(shading->flames_density_scale);
    r.flames_alpha = pc(shading->flames_alpha);
    r.flames_masking_by_flames = pc(shading->flames_masking_by_flames);
    r.flames_masking_by_density = pc(shading->flames_masking_by_density);
    r.blackbody_scale = pc(shading->blackbody_scale);
    r.masking_intensity = pc(shading->masking_intensity);
    r.scattering_intensity = std::pow(10.0f, pc(sel.scattering_intensity)) - 1.0f;
    r.scattering_intensity_shapes = std::pow(10.0f, pc(sel.scattering_intensity_shapes)) - 1.0f;
    r.scattering_intensity_ground =
        std::pow(10.0f, float(sel.scattering_intensity_ground * 0.01 * std::exp(std::min(-0.1 * ground_distance, 0.0)))) -
        1.0f;
    r.rendering_style = int32_t(scene->rendering_style);
    r.simulation_mode = int32_t(sim->simulation_mode);
    r.render_layer = cs::Render_Layer::Render_Combined;
    r.smoke_coloring_source = int32_t(shading->smoke_coloring_source);
    remap_range(shading->smoke_remap_range, &r.smoke_remap_offset, &r.smoke_remap_scale);
    remap_range(shading->smoke_remap_range_temp, &r.smoke_remap_offset_temp, &r.smoke_remap_scale_temp);
    r.smoke_remap_ramp = float(shading->smoke_remap_ramp);
    r.smoke_remap_by_temp = shading->smoke_remap_by_temp;
    r.smoke_R_ramp = float(shading->smoke_R_ramp);
    r.smoke_G_ramp = float(shading->smoke_G_ramp);
    r.smoke_B_ramp = float(shading->smoke_B_ramp);
    r.translucency_limit = float(scene->translucency_limit);
    r.translucency_sharpen = pc(scene->translucency_sharpen);
    r.element_smoke_level = shading->element_smoke_level && show_simulation ? 1.0f : 0.0f;
    r.element_fuel_level = shading->element_fuel_level && show_simulation ? 1.0f : 0.0f;
    r.element_flames_level = shading->element_flames_level && show_simulation ? 1.0f : 0.0f;
    remap_range(shading->flames_remap_range, &r.flames_remap_offset, &r.flames_remap_scale);
    r.flames_remap_ramp = float(shading->flames_remap_ramp);
    r.flames_remap_clamp = shading->flames_remap_clamp;
    r.flames_R_ramp = float(shading->flames_R_ramp);
    r.flames_G_ramp = float(shading->flames_G_ramp);
    r.flames_B_ramp = float(shading->flames_B_ramp);
    r.flames_coloring_source = int32_t(shading->flames_coloring_source);
    for (int c = 0; c < 4; ++c) r.flames_Ramp_color[c] = float(shading->flames_Ramp_color[c]);
    // The shaders fade flames by clamp((T - min) * -scale, 0, 1): with the
    // translucency off the fade lies far above any temperature reached.
    if (shading->flames_translucency_active) {
        r.translucency_min = float(shading->flames_translucency_level - 0.5 * shading->flames_translucency_width);
        r.translucency_scale = 1.0f;
    } else {
        r.translucency_min = 10000.0f;
        r.translucency_scale = float(1.0 / shading->flames_translucency_width);
    }
    r.masking_active = shading->masking_active;
    r.masking_ramp = float(shading->masking_ramp);
    r.masking_reference = float(shading->masking_reference);
    r.masking_width = float(shading->masking_width);

    // Ambient occlusion.
    for (int c = 0; c < 3; ++c) {
        const float t = 1.0f - float(sel.ao_extinction[c]);
        r.ao_intensity_em[c] = float(t * (sel.ao_intensity_em * sel.ao_intensity * 0.0001));
        r.ao_intensity_dl[c] = float(t * (sel.ao_intensity_dl * sel.ao_intensity * 0.0001));
    }
    r.ao_max_attenuation_em = pc(sel.ao_max_attenuation_em);
    r.ao_max_attenuation_dl = pc(sel.ao_max_attenuation_dl);
    r.ao_radius = float(sel.ao_radius);
    r.ao_active = sel.ao_active;
}

// Direction angles of an aimed light from its source towards its target.
void aim_angles(const std::array<double, 3>& source, const std::array<double, 3>& target, float* azimuth,
                float* elevation) {
    const std::array<double, 2> angles = base::aim_angles_degrees(source, target);
    *azimuth = float(angles[0]);
    *elevation = float(angles[1]);
}

}  // namespace

Setup_Zone::Setup_Zone(const char* name) : open_(gl::loaded()) {
    if (open_) cs::gpu_zone_begin(name);
}
Setup_Zone::~Setup_Zone() {
    if (open_) cs::gpu_zone_end();
}

double connected_ground_distance(std::span<graph::Node* const> connected) {
    double distance = 0;
    for (graph::Node* node : connected)
        if (graph::node_is<nodes::Node_Ground>(node))
            distance = graph::node_data<nodes::Node_Ground>(node)->ground_distance;
    return distance;
}

void copy_simulation_settings_for_export(cs::Simulation_Context* sim_ctx, const nodes::Node_Render* render) {
    const nodes::Node_Render_Settings& s = render->render;
    cs::Capture_Data& c = sim_ctx->capture_data;
    c.capture_type = render->preview_capture_type;
    c.blend_mode = s.common.blend_mode;
    c.emissive_alpha_mode = s.common.emissive_alpha_mode;
    c.invert_render_alpha = s.common.invert_render_alpha;
    c.invert_shapes_alpha = s.common.invert_shapes_alpha;
    c.shapes_rendering = s.common.shapes_rendering;
    c.shapes_masking = s.common.shapes_masking;
    c.volume_occludes_particles = s.common.volume_occludes_particles;
    c.particles_occlude_volume = s.common.particles_occlude_volume;
    c.volume_rendered = s.common.render_volume;
    c.particles_rendered = s.common.render_particles;
    c.outer_blur_radius = float(s.motion_vector.outer_blur_radius);
    c.inner_blur_radius = float(s.motion_vector.inner_blur_radius);
    c.temperature_range_min = float(s.temperature.temperature_range_min);
    c.temperature_range_max = float(s.temperature.temperature_range_max);
    c.smoke_range_min_pc = float(s.smoke.smoke_range_min_pc);
    c.smoke_range_max_pc = float(s.smoke.smoke_range_max_pc);
    c.flames_range_min_pc = float(s.flames.flames_range_min_pc);
    c.flames_range_max_pc = float(s.flames.flames_range_max_pc);
    c.normal_global_att_pc = pc(s.normal.normal_global_att_pc);
    c.normal_density_boost = pc(s.normal.normal_density_boost);
    c.normal_intensity = pc(s.normal.normal_intensity);
    c.normal_normalize = s.normal.normal_normalize;
    c.derivative_normal_low = float(s.derivative_normal.derivative_normal_low);
    c.derivative_normal_med = float(s.derivative_normal.derivative_normal_med);
    c.derivative_normal_high = float(s.derivative_normal.derivative_normal_high);
    c.depth_min = float(s.depth.depth_min);
    c.depth_max = float(s.depth.depth_max);
    c.shapes_cast_shadows = s.shapes_shadow.shapes_cast_shadows;
    c.ground_receives_shadows = s.shapes_shadow.ground_receives_shadows;
    c.ground_receives_scattering = s.shapes_scattering.ground_receives_scattering;
    const nodes::Node_Render_Six_Point& six = s.six_point;
    c.six_points_per_direction_params = six.six_points_per_direction_params;
    c.six_points_global_att_pc = pc(six.six_points_global_att_pc);
    c.six_points_global_att_pc_up = pc(six.six_points_global_att_pc_up);
    c.six_points_global_att_pc_dn = pc(six.six_points_global_att_pc_dn);
    c.six_points_global_att_pc_rg = pc(six.six_points_global_att_pc_rg);
    c.six_points_global_att_pc_lt = pc(six.six_points_global_att_pc_lt);
    c.six_points_global_att_pc_bk = pc(six.six_points_global_att_pc_bk);
    c.six_points_global_att_pc_fr = pc(six.six_points_global_att_pc_fr);
    c.six_points_world_space = six.six_points_world_space;
    c.six_points_black_background = six.six_points_black_background;
    c.six_points_density_boost = pc(six.six_points_density_boost);
    c.six_points_exposure = float(six.six_points_exposure);
    c.six_points_gamma = float(six.six_points_gamma);
    c.six_points_blacks = float(six.six_points_blacks);
    c.six_points_whites = float(six.six_points_whites);

    cs::Uniforms_Raymarch& r = sim_ctx->uniforms_raymarch;
    r.depth_min = float(s.depth.depth_min);
    r.depth_max = float(s.depth.depth_max);
    r.temperature_range_min = float(s.temperature.temperature_range_min);
    r.temperature_range_max = float(s.temperature.temperature_range_max);
    r.smoke_range_min = pc(s.smoke.smoke_range_min_pc);
    r.smoke_range_max = pc(s.smoke.smoke_range_max_pc);
    r.flames_range_min = pc(s.flames.flames_range_min_pc);
    r.flames_range_max = pc(s.flames.flames_range_max_pc);
    r.derivative_normal_low = float(1.0 / (s.derivative_normal.derivative_normal_low * 0.01));
    r.derivative_normal_med = float(1.0 / (s.derivative_normal.derivative_normal_med * 0.01));
    r.derivative_normal_high = float(1.0 / (s.derivative_normal.derivative_normal_high * 0.01));
}

void render_setup(Project* project, cs::Context* ctx, cs::Draw_Mode draw_mode, const Setup_Nodes& found,
                  std::pmr::memory_resource* allocator) {
    cs::Simulation_Context& sim_ctx = ctx->sim_ctx;
    const Project_Settings& settings = project->settings;
    const Viewport_Render_Preferences& viewport = *app().setup.viewport_render_preferences;
    const bool in_viewport = draw_mode == cs::Draw_Mode::Raytracer;
    Setup_Zone zone("Render: Setup");

    const double ground_distance = connected_ground_distance(found.connected);
    setup_color_ramps(ctx, found.scene, found.shading);

    sim_ctx.frameID = int64_t(sim_ctx.simulation_time * 60);
    // The parity alternates frame by frame from the last hard reset, so that
    // a run from the start (an export) takes the same parities whatever ran
    // before it.
    sim_ctx.frame_oddness = sim_ctx.should_hard_reset ? 0 : 1 - sim_ctx.frame_oddness;
    sim_ctx.uniforms_postprocess.frame_count = int32_t(sim_ctx.frameID);
    sim_ctx.uniforms_raymarch.frame_count = int32_t(sim_ctx.frameID);
    sim_ctx.uniforms_postprocess.frame_oddness = int32_t(sim_ctx.frame_oddness);
    sim_ctx.uniforms_raymarch.frame_oddness = int32_t(sim_ctx.frame_oddness);

    setup_postprocess(found.scene, sim_ctx);
    cs::Uniforms_Raymarch& r = sim_ctx.uniforms_raymarch;
    setup_raymarch_look(found.scene, found.shading, found.sim, settings.show_simulation, ground_distance, r);

    const nodes::Node_Shading* shading = found.shading;
    sim_ctx.flames_contribution_to_scattering =
        (shading->flames_scattering_contribution || shading->element_flames_level) && settings.show_simulation &&
                sim_ctx.vol_connect
            ? pc(shading->flames_scattering_contribution_intensity)
            : 0.0f;
    sim_ctx.direct_contribution_to_scattering = pc(shading->direct_scattering_contribution);
    sim_ctx.particles_contribution_to_scattering = pc(shading->particles_scattering_contribution);

    // Quality: the viewport follows the preferences, every other mode the
    // project's export quality.
    const Quality q = quality_of(in_viewport ? viewport.quality : settings.export_quality);
    const Quality vq = quality_of(viewport.quality);
    sim_ctx.viewport_SDF_aa = vq.SDF_aa;
    sim_ctx.viewport_SOIT_quality = vq.SOIT_quality;
    sim_ctx.export_SDF_aa = q.SDF_aa;
    sim_ctx.export_SOIT_quality = q.SOIT_quality;
    r.checkerboard_rendering = sim_ctx.vp_checkerboard_rendering;
    r.raymarch_sharpening = shading->raymarch_sharpening;
    r.raymarch_sharpening_intensityS = pc(shading->raymarch_sharpening_intensityS);
    r.raymarch_sharpening_intensityF = pc(shading->raymarch_sharpening_intensityF);
    r.raymarch_sharpening_intensityT = pc(shading->raymarch_sharpening_intensityT);
    r.raymarch_tricubic = q.raymarch_tricubic;
    r.raymarch_tricubic_smoke = q.raymarch_tricubic_smoke;
    r.raymarch_tricubic_shadows = q.raymarch_tricubic_shadows;
    r.raymarch_tricubic_intensity = float(q.raymarch_tricubic_intensity);
    r.raymarch_tricubic_ambient = q.raymarch_tricubic_ambient;
    r.raymarch_HQgradients = q.raymarch_HQgradients;
    r.raymarch_step_len = float(q.raymarch_step_len);
    r.raymarch_dithering = q.raymarch_dithering;
    r.raymarch_dithering_intensity = float(q.raymarch_dithering_intensity);
    r.raymarch_accelerator = sim_ctx.raymarch_accelerator;
    r.raymarch_accelerator_mip = sim_ctx.raymarch_accelerator_mip;
    r.use_precomputed_light_dir = false;
    r.show_bbox = in_viewport && settings.show_bbox;
    r.show_shapes = settings.show_shapes;
    sim_ctx.unlit_mode = in_viewport && viewport.unlit;

    if (found.vol) {
        Masking_Inputs in;
        in.show_simulation = settings.show_simulation;
        in.voxel_size = found.sim->voxel_size;
        in.num_voxels_z = sim_ctx.num_voxels[2];
        in.ground_distance = ground_distance;
        setup_masking_uniforms(found.vol, in, &sim_ctx.masking_uniforms);
    }
    // Showing the simulation is the project's setting, not the Volume
    // Processing node's: without the node the display volume would stay
    // empty (the other masking settings start neutral and keep their values).
    sim_ctx.masking_uniforms.show_sim = settings.show_simulation;
    setup_curve_tables(ctx, found.connected, allocator);
    if (found.vol) sim_ctx.masking_uniforms.volume_post_process = int32_t(found.vol->volume_post_process);

    r.scaling = 1.0f;
    if (settings.view_upscale) {
        switch (found.sim->upscaling) {
        case cs::Upscaler_Setting::None: r.scaling = 1.0f; break;
        case cs::Upscaler_Setting::X2: r.scaling = 1.0f / 2.0f; break;
        case cs::Upscaler_Setting::X3: r.scaling = 1.0f / 3.0f; break;
        case cs::Upscaler_Setting::X4: r.scaling = 1.0f / 4.0f; break;
        }
    }
    r.channels_swizzling = int32_t(found.scene->channels_swizzling);

    // The Render node whose capture settings are previewed: the current one
    // when it names a Render node, else the last one collected.
    if (project->graph) {
        std::vector<graph::Node*> renders;
        graph::collect_render_nodes(project->graph, &renders);
        graph::Node* chosen = renders.empty() ? nullptr : renders.back();
        graph::Node* current = graph::find_node_by_id_recursive(project->graph, project->current_render_node_id);
        if (graph::node_is<nodes::Node_Render>(current)) chosen = current;
        if (chosen) copy_simulation_settings_for_export(&sim_ctx, graph::node_data<nodes::Node_Render>(chosen));
    }
}

cs::Light_Data light_data_from_node(graph::Node* node) {
    cs::Light_Data out;
    if (graph::node_is<nodes::Node_Light_Point>(node)) {
        auto* l = graph::node_data<nodes::Node_Light_Point>(node);
        out.tag = 1;
        out.point = {};
        copy3(l->light_position.data(), out.point.position);
        out.point.intensity = float(l->light_intensity);
        out.point.bulb_size = float(l->light_bulb_size);
        copy3(l->light_color.e, out.point.color);
    } else if (graph::node_is<nodes::Node_Light_Directional>(node)) {
        auto* l = graph::node_data<nodes::Node_Light_Directional>(node);
        out.tag = 2;
        out.directional = {};
        cs::Directional_Light_Data& d = out.directional;
        if (l->light_dir_definition_prev == nodes::Dir_Light_Definition_Type::Positions) {
            aim_angles(l->light_source_position, l->light_target_position, &d.azimuth, &d.elevation);
        } else {
            d.azimuth = float(l->light_azimuth);
            d.elevation = float(l->light_elevation);
        }
        d.intensity = float(l->light_intensity);
        copy3(l->light_color.e, d.color);
        d.inherit_sun = pc(l->light_inherit_sun);
    } else if (graph::node_is<nodes::Node_Light_Ambient>(node)) {
        auto* l = graph::node_data<nodes::Node_Light_Ambient>(node);
        out.tag = 3;
        out.ambient = {};
        out.ambient.light_intensity = float(l->ambient_light_intensity);
        copy3(l->ambient_color.e, out.ambient.color);
        out.ambient.shadowing = pc(l->ambient_shadowing);
        copy3(l->ambient_occlusion_color.e, out.ambient.occlusion_color);
        out.ambient.inherit_sky = pc(l->ambient_inherit_sky);
    } else if (graph::node_is<nodes::Node_Light_Spot>(node)) {
        auto* l = graph::node_data<nodes::Node_Light_Spot>(node);
        out.tag = 4;
        out.spot = {};
        cs::Spot_Light_Data& s = out.spot;
        copy3(l->light_position.data(), s.position);
        if (l->light_dir_definition_prev == nodes::Spot_Light_Definition_Type::Positions) {
            aim_angles(l->light_position, l->light_target_position, &s.azimuth, &s.elevation);
        } else {
            s.azimuth = float(l->light_azimuth);
            s.elevation = float(l->light_elevation);
        }
        s.cone_angle = float(l->light_cone_angle);
        s.penumbra_ramp = float(l->light_penumbra_ramp);
        s.penumbra_angle = float(l->light_penumbra_angle);
        s.intensity = float(l->light_intensity);
        s.bulb_size = float(l->light_bulb_size);
        copy3(l->light_color.e, s.color);
    } else {
        const std::string type = node && node->info && node->info->type ? std::string(node->info->type->name)
                                                                          : std::string("none");
        const std::string message = "Should not happen: Unknown light node type: " + type;
        cs::panic(message.c_str());
    }
    return out;
}

}  // namespace cindrova2
