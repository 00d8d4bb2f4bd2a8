// Shading and environment: the Shading_Context, the light list, the skybox
// with its sun, the ground and the Simulation_Context colour settings.
#include <gtest/gtest.h>

#include <cmath>

#include "cindrova2/nodes/node_ground.h"
#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_skybox.h"
#include "cindrova2/simulator_setup/simulator_setup_shading.h"
#include "simulator_setup_fixture.h"

using cindrova_simulator::Smoke_Coloring_Type;

namespace {

struct Shading_Test : setup_test::Setup_Fixture {
    nodes::Node_Scene* scene = nullptr;
    nodes::Node_Shading* shading = nullptr;
    void SetUp() override {
        Setup_Fixture::SetUp();
        scene = add<nodes::Node_Scene>();
        shading = add<nodes::Node_Shading>();
        link(&shading->node, "Shading", &scene->node, "Shading");
    }
    void run(bool vol_connect = true) {
        cindrova2::setup_shading_and_environment(scene, shading, vol_connect, project->graph, ctx.get());
    }
};

}  // namespace

TEST_F(Shading_Test, ShadowsNeedAVolumeConnection) {
    shading->adv_mode = true;
    shading->adv_parameters.max_shadow_density = 2;
    shading->adv_parameters.shadowing_intensity = 0.7;
    run(false);
    EXPECT_FLOAT_EQ(ctx->shading_ctx.max_shadow_density, 0.001f);
    EXPECT_EQ(ctx->shading_ctx.shadowing_intensity, 0.0f);
    run(true);
    EXPECT_FLOAT_EQ(ctx->shading_ctx.max_shadow_density, 2.001f);
    EXPECT_FLOAT_EQ(ctx->shading_ctx.shadowing_intensity, 0.7f);  // the node's percentage as it stands
    EXPECT_TRUE(ctx->shading_ctx.has_shading);
}

// The settings edited in percent reach the records as the node holds them;
// the passes that send them make them fractions.
TEST_F(Shading_Test, PercentSettingsAreCopiedAsTheNodeHoldsThem) {
    auto* sky = add<nodes::Node_Skybox>();
    link(&sky->node, setup_test::find_pin(&sky->node, "Skybox", true) ? "Skybox" : "Background", &scene->node,
         setup_test::find_pin(&scene->node, "Skybox", false) ? "Skybox" : "Background");
    auto* ground = add<nodes::Node_Ground>();
    link(&ground->node, setup_test::find_pin(&ground->node, "Ground", true) ? "Ground" : "Output", &scene->node,
         "Ground");
    nodes::Node_Shading_adv_parameters& sel = shading->remap_parameters;
    const auto& sh = ctx->shading_ctx;
    const auto& sim = ctx->sim_ctx;
    struct Row {
        const char* name;
        double* node_field;
        const float* record_field;
    } rows[] = {
        {"shadow_softness", &sel.shadow_softness, &sh.shadow_softness},
        {"shadowing_intensity", &sel.shadowing_intensity, &sh.shadowing_intensity},
        {"shapes_shadowing_intensity", &sel.shapes_shadowing_intensity, &sh.shapes_shadowing_intensity},
        {"powder_intensity", &sel.powder_intensity, &sh.powder_intensity},
        {"mopf_attenuation", &sel.mopf_attenuation, &sh.mopf_attenuation},
        {"mopf_contribution", &sel.mopf_contribution, &sh.mopf_contribution},
        {"mopf_phase_attenuation", &sel.mopf_phase_attenuation, &sh.mopf_phase_attenuation},
        {"mopf_phase_excentricity", &sel.mopf_phase_excentricity, &sh.mopf_phase_excentricity},
        {"masking_low_freq", &shading->masking_low_freq, &sh.masking_low_freq},
        {"masking_med_freq", &shading->masking_med_freq, &sh.masking_med_freq},
        {"masking_hi_freq", &shading->masking_hi_freq, &sh.masking_hi_freq},
        {"background_intensity", &sky->background_intensity, &sh.skybox_data.background_intensity},
        {"background_atm_MIE", &sky->background_atm_MIE, &sh.skybox_data.background_atm_MIE},
        {"background_atm_RAYLEIGH", &sky->background_atm_RAYLEIGH, &sh.skybox_data.background_atm_RAYLEIGH},
        {"background_shade_min", &sky->background_shade_min, &sh.skybox_data.background_shade_min},
        {"background_shade_max", &sky->background_shade_max, &sh.skybox_data.background_shade_max},
        {"ground_shadow", &ground->ground_shadow, &sh.ground_data.ground_shadow},
        {"smoke_density_scale", &shading->smoke_density_scale, &sim.smoke_density_scale},
        {"smoke_density_min", &shading->smoke_density_min, &sim.smoke_density_min},
        {"smoke_density_clamp", &shading->smoke_density_clamp, &sim.smoke_density_clamp},
        {"flames_density_scale", &shading->flames_density_scale, &sim.flames_density_scale},
        {"flames_density_min", &shading->flames_density_min, &sim.flames_density_min},
        {"fuel_density_scale", &shading->fuel_density_scale, &sim.fuel_density_scale},
        {"fuel_density_min", &shading->fuel_density_min, &sim.fuel_density_min},
    };
    float value = 37;
    for (Row& r : rows) *r.node_field = value++;
    run();
    value = 37;
    for (const Row& r : rows) EXPECT_EQ(*r.record_field, value++) << r.name;
}

TEST_F(Shading_Test, AdvancedOrRemappedParameters) {
    shading->adv_parameters.scattering_intensity = 3;
    shading->remap_parameters.scattering_intensity = 5;
    shading->adv_mode = false;
    run();
    EXPECT_FLOAT_EQ(ctx->shading_ctx.scattering_intensity, 5);
    shading->adv_mode = true;
    run();
    EXPECT_FLOAT_EQ(ctx->shading_ctx.scattering_intensity, 3);
}

TEST_F(Shading_Test, SmokeColours) {
    shading->color_dense_smoke = {{0.5, 0.5, 0.5, 0.8}};
    shading->color_single_smoke = {{0.25, 1, 0, 0.5}};
    shading->color_thin_smoke = {{1, 0.5, 0, 0.3}};
    shading->smoke_coloring_source = Smoke_Coloring_Type::Color_Ramp;
    run();
    const auto& sh = ctx->shading_ctx;
    const auto& sc = ctx->sim_ctx;
    for (int i = 0; i < 3; i++) EXPECT_NEAR(sh.color_dense_smoke[i], 0.2176, 1e-4);
    EXPECT_FLOAT_EQ(sh.color_dense_smoke[3], 0.8f);
    EXPECT_FLOAT_EQ(sc.color_dense_smoke[0], 0.5f);
    EXPECT_FLOAT_EQ(sc.color_dense_smoke[3], 0.8f);
    EXPECT_NEAR(sh.color_thin_smoke[1], std::pow(0.5, 2.2), 1e-6);
    EXPECT_FLOAT_EQ(sh.color_thin_smoke[3], 0.3f);
    EXPECT_EQ(sc.smoke_coloring_source, 1);

    shading->smoke_coloring_source = Smoke_Coloring_Type::Single_Color;
    run();
    EXPECT_NEAR(sh.color_dense_smoke[0], std::pow(0.25, 2.2), 1e-6);
    EXPECT_FLOAT_EQ(sh.color_dense_smoke[1], 1.0f);
    EXPECT_FLOAT_EQ(sh.color_dense_smoke[3], 0.5f);
    EXPECT_FLOAT_EQ(sc.color_dense_smoke[0], 0.5f);   // the simulation keeps the node's dense colour
    EXPECT_EQ(sc.smoke_coloring_source, 0);
}

TEST_F(Shading_Test, RemapRanges) {
    shading->smoke_remap_range = {{0.2, 0.6}};
    shading->smoke_remap_range_temp = {{-1, 1}};
    scene->bloom_intensity = 0.4;
    run();
    EXPECT_FLOAT_EQ(ctx->sim_ctx.smoke_remap_offset, -0.5f);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.smoke_remap_scale, 2.5f);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.smoke_remap_offset_temp, 0.5f);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.smoke_remap_scale_temp, 0.5f);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.bloom_intensity, 0.4f);
}

TEST_F(Shading_Test, LightsOfThisShadingAndSceneOnly) {
    auto* mine = add<nodes::Node_Light_Point>();
    mine->active = true;
    link(&mine->node, "Light", &shading->node, "Lights");
    auto* off = add<nodes::Node_Light_Point>();
    off->active = false;
    link(&off->node, "Light", &shading->node, "Lights");
    // A second Shading node feeding another Scene node.
    auto* other_scene = add<nodes::Node_Scene>();
    auto* other_shading = add<nodes::Node_Shading>();
    link(&other_shading->node, "Shading", &other_scene->node, "Shading");
    auto* theirs = add<nodes::Node_Light_Point>();
    theirs->active = true;
    link(&theirs->node, "Light", &other_shading->node, "Lights");
    auto* loose = add<nodes::Node_Light_Point>();
    loose->active = true;

    ctx->shading_ctx.lights_data.resize(5);
    run();
    EXPECT_EQ(ctx->shading_ctx.lights_data.size(), 1u);
    EXPECT_TRUE(cindrova2::light_is_active(&mine->node));
    EXPECT_FALSE(cindrova2::light_is_active(&off->node));
}

TEST_F(Shading_Test, SkyboxAndSun) {
    auto* sky = add<nodes::Node_Skybox>();
    link(&sky->node, setup_test::find_pin(&sky->node, "Skybox", true) ? "Skybox" : "Background", &scene->node,
         setup_test::find_pin(&scene->node, "Skybox", false) ? "Skybox" : "Background");
    sky->background_style = cindrova_simulator::Background_Style::Atmosphere;
    sky->background_color = {{0.1, 0.2, 0.3}};
    sky->background_intensity = 2;
    run();
    const auto& sh = ctx->shading_ctx;
    EXPECT_TRUE(sh.has_skybox);
    EXPECT_EQ(sh.skybox_data.background_style, cindrova_simulator::Background_Style::Atmosphere);
    EXPECT_FLOAT_EQ(sh.skybox_data.background_color[2], 0.3f);
    EXPECT_FALSE(sh.skybox_data.has_sun);

    auto* sun = add<nodes::Node_Light_Directional>();
    sun->active = false;   // the sun does not ask
    ASSERT_FALSE(sky->node.inputs.empty()) << "the Skybox node takes its sun through an input";
    graph::link_pin(sun->node.outputs[0], sky->node.inputs[0]);
    run();
    EXPECT_TRUE(sh.skybox_data.has_sun);
    EXPECT_TRUE(sh.lights_data.empty());

    graph::unlink_pin(graph::Any_Pin_Ptr(scene->node.inputs[0]));
    for (graph::Input_Pin* pin : scene->node.inputs)
        if (pin->base.info->label != "Shading") graph::unlink_pin(graph::Any_Pin_Ptr(pin));
    run();
    EXPECT_FALSE(sh.has_skybox);
    EXPECT_FALSE(sh.skybox_data.has_sun);
    EXPECT_EQ(sh.skybox_data.background_style, cindrova_simulator::Background_Style::None);
    EXPECT_FLOAT_EQ(sh.skybox_data.background_color[2], 0.3f);   // the rest stays
}

TEST_F(Shading_Test, GroundRemovedKeepsItsColours) {
    auto* ground = add<nodes::Node_Ground>();
    link(&ground->node, setup_test::find_pin(&ground->node, "Ground", true) ? "Ground" : "Output", &scene->node, "Ground");
    ground->ground_style = cindrova_simulator::Ground_Style::Checkerboard;
    ground->ground_primary = {{0.9, 0.8, 0.7}};
    run();
    const auto& sh = ctx->shading_ctx;
    EXPECT_TRUE(sh.has_ground);
    EXPECT_EQ(sh.ground_data.ground_style, cindrova_simulator::Ground_Style::Checkerboard);
    EXPECT_FLOAT_EQ(sh.ground_data.ground_axis_y[1], 0.33f);
    EXPECT_FLOAT_EQ(sh.ground_data.ground_grid_smoothing, 0.75f);
    ground->node.disabled = true;
    run();
    EXPECT_FALSE(sh.has_ground);
    EXPECT_EQ(sh.ground_data.ground_style, cindrova_simulator::Ground_Style::None);
    EXPECT_FLOAT_EQ(sh.ground_data.ground_primary[0], 0.9f);
}
