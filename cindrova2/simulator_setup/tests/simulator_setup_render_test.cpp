// The render set-up: uniform records, quality choice, lights, masking
// uniforms, and the colour-ramp and curve rows read back from the GPU.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/nodes/node_ground.h"
#include "cindrova2/nodes/node_lights.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_shape_burst.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator_setup/simulator_setup_gradients.h"
#include "cindrova2/simulator_setup/simulator_setup_masking.h"
#include "cindrova2/simulator_setup/simulator_setup_render.h"
#include "cindrova2/simulator_setup/tests/simulator_setup_test_support.h"
#include "graph/node_colors.h"
#include "testing/headless_gl.h"

namespace {

namespace cs = cindrova_simulator;
using cindrova2::Setup_Nodes;

struct Render_Setup : setup_test::Graph_Fixture {
    nodes::Node_Scene* scene = nullptr;
    nodes::Node_Shading* shading = nullptr;
    nodes::Node_Simulation* sim = nullptr;
    cindrova2::Project project;
    std::vector<graph::Node*> connected;

    void SetUp() override {
        Graph_Fixture::SetUp();
        scene = make<nodes::Node_Scene>();
        shading = make<nodes::Node_Shading>();
        sim = make<nodes::Node_Simulation>();
        project.graph = graph;
        connected = {&scene->node, &shading->node, &sim->node};
    }
    void TearDown() override {
        project.graph = nullptr;
        Graph_Fixture::TearDown();
    }
    Setup_Nodes found(nodes::Node_Volume* vol = nullptr) {
        Setup_Nodes f;
        f.scene = scene;
        f.shading = shading;
        f.sim = sim;
        f.vol = vol;
        f.connected = connected;
        return f;
    }
    void run(cs::Draw_Mode mode, nodes::Node_Volume* vol = nullptr) {
        cindrova2::render_setup(&project, ctx.get(), mode, found(vol), std::pmr::get_default_resource());
    }
};

TEST_F(Render_Setup, FrameCountersFollowTheSimulationTimeAndAlternate) {
    ctx->sim_ctx.simulation_time = 1.5;
    run(cs::Draw_Mode::Raytracer);
    EXPECT_EQ(ctx->sim_ctx.frameID, 90);
    EXPECT_EQ(ctx->sim_ctx.uniforms_raymarch.frame_count, 90);
    EXPECT_EQ(ctx->sim_ctx.uniforms_postprocess.frame_count, 90);
    EXPECT_EQ(ctx->sim_ctx.frame_oddness, 1);
    run(cs::Draw_Mode::Raytracer);
    EXPECT_EQ(ctx->sim_ctx.frame_oddness, 0);
    EXPECT_EQ(ctx->sim_ctx.uniforms_raymarch.frame_oddness, 0);
    // A hard reset starts the parities again: a run from the start takes the
    // same ones whichever parity the frames before it left.
    for (int before : {0, 1}) {
        ctx->sim_ctx.frame_oddness = before;
        ctx->sim_ctx.should_hard_reset = true;
        run(cs::Draw_Mode::No_Render);
        EXPECT_EQ(ctx->sim_ctx.frame_oddness, 0) << before;
        EXPECT_EQ(ctx->sim_ctx.uniforms_postprocess.frame_oddness, 0) << before;
        ctx->sim_ctx.should_hard_reset = false;
        run(cs::Draw_Mode::No_Render);
        EXPECT_EQ(ctx->sim_ctx.frame_oddness, 1) << before;
    }
}

TEST_F(Render_Setup, QualityComesFromThePreferencesOnlyInTheViewport) {
    cindrova2::Viewport_Render_Preferences& prefs = *cindrova2::app().setup.viewport_render_preferences;
    const cindrova2::Viewport_Render_Preferences saved = prefs;
    prefs.quality.raymarch_step_len = 1.5;
    prefs.quality.SDF_aa = cindrova2::SDF_Aa_Mode::None;
    prefs.quality.SOIT_quality = cindrova2::SOIT_Quality::High;
    prefs.unlit = true;
    project.settings.export_quality.raymarch_step_len = 0.25;
    project.settings.export_quality.SDF_aa = cindrova2::SDF_Aa_Mode::FXAA;
    project.settings.export_quality.SOIT_quality = cindrova2::SOIT_Quality::Low;
    project.settings.show_bbox = true;
    project.settings.show_shapes = true;
    struct Case {
        cs::Draw_Mode mode;
        float step;
        cs::SDF_Aa_Mode export_aa;
        bool bbox, unlit;
    };
    for (const Case& c : {Case{cs::Draw_Mode::Raytracer, 1.5f, cs::SDF_Aa_Mode::None, true, true},
                          Case{cs::Draw_Mode::Preview, 0.25f, cs::SDF_Aa_Mode::FXAA, false, false},
                          Case{cs::Draw_Mode::Debug, 0.25f, cs::SDF_Aa_Mode::FXAA, false, false},
                          Case{cs::Draw_Mode::No_Render, 0.25f, cs::SDF_Aa_Mode::FXAA, false, false}}) {
        SCOPED_TRACE(int(c.mode));
        run(c.mode);
        const cs::Simulation_Context& s = ctx->sim_ctx;
        EXPECT_FLOAT_EQ(s.uniforms_raymarch.raymarch_step_len, c.step);
        EXPECT_EQ(s.export_SDF_aa, c.export_aa);
        EXPECT_EQ(s.viewport_SDF_aa, cs::SDF_Aa_Mode::None);
        EXPECT_EQ(s.viewport_SOIT_quality, cs::SOIT_Quality::High);
        EXPECT_EQ(s.uniforms_raymarch.show_bbox, c.bbox);
        EXPECT_EQ(s.unlit_mode, c.unlit);
        EXPECT_TRUE(s.uniforms_raymarch.show_shapes);
    }
    prefs = saved;
}

TEST_F(Render_Setup, ScalingFollowsTheUpscalingOnlyWithViewUpscale) {
    struct Case {
        bool view_upscale;
        cs::Upscaler_Setting upscaling;
        float scaling;
    };
    for (const Case& c : {Case{true, cs::Upscaler_Setting::None, 1.0f}, Case{true, cs::Upscaler_Setting::X2, 0.5f},
                          Case{true, cs::Upscaler_Setting::X3, 1.0f / 3.0f}, Case{true, cs::Upscaler_Setting::X4, 0.25f},
                          Case{false, cs::Upscaler_Setting::X3, 1.0f}}) {
        project.settings.view_upscale = c.view_upscale;
        sim->upscaling = c.upscaling;
        run(cs::Draw_Mode::Raytracer);
        EXPECT_FLOAT_EQ(ctx->sim_ctx.uniforms_raymarch.scaling, c.scaling) << int(c.upscaling);
    }
}

TEST_F(Render_Setup, ScatteringRemapAndTranslucency) {
    nodes::Node_Shading_adv_parameters& sel = shading->adv_parameters;
    shading->adv_mode = true;
    struct Case {
        double percent, ground;
        bool with_ground;
        float intensity, ground_intensity;
    };
    const float e2 = std::pow(10.0f, float(std::exp(-2.0))) - 1.0f;
    for (const Case& c : {Case{0, 0, false, 0.0f, 0.0f}, Case{100, 0, false, 9.0f, 9.0f},
                          Case{100, 20, true, 9.0f, e2}, Case{100, -5, true, 9.0f, 9.0f}}) {
        sel.scattering_intensity = c.percent;
        sel.scattering_intensity_ground = c.percent;
        connected = {&scene->node, &shading->node, &sim->node};
        nodes::Node_Ground* ground = nullptr;
        if (c.with_ground) {
            ground = make<nodes::Node_Ground>();
            ground->ground_distance = c.ground;
            connected.push_back(&ground->node);
        }
        run(cs::Draw_Mode::Raytracer);
        EXPECT_NEAR(ctx->sim_ctx.uniforms_raymarch.scattering_intensity, c.intensity, 1e-5) << c.percent;
        EXPECT_NEAR(ctx->sim_ctx.uniforms_raymarch.scattering_intensity_ground, c.ground_intensity, 1e-4) << c.ground;
    }
    shading->smoke_remap_range = {{0.2, 0.7}};
    shading->flames_translucency_active = false;
    shading->flames_translucency_width = 4;
    run(cs::Draw_Mode::Raytracer);
    EXPECT_NEAR(ctx->sim_ctx.uniforms_raymarch.smoke_remap_offset, -0.4f, 1e-6);
    EXPECT_NEAR(ctx->sim_ctx.uniforms_raymarch.smoke_remap_scale, 2.0f, 1e-6);
    EXPECT_EQ(ctx->sim_ctx.uniforms_raymarch.translucency_min, 10000.0f);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.uniforms_raymarch.translucency_scale, 0.25f);
    shading->flames_translucency_active = true;
    shading->flames_translucency_level = 1000;
    run(cs::Draw_Mode::Raytracer);
    EXPECT_EQ(ctx->sim_ctx.uniforms_raymarch.translucency_min, 998.0f);
    EXPECT_EQ(ctx->sim_ctx.uniforms_raymarch.translucency_scale, 1.0f);
}

TEST_F(Render_Setup, PostProcessRoundsIntegersAndScalesPercentages) {
    scene->quantization_RGB = 2.5;
    scene->pixel_size = -2.5;
    scene->kuwahara_intensity = 50;
    scene->edge_detect_ramp = 4;
    scene->post_proc_extra_AKF_aniso = 30;
    scene->exposure = 1.25;
    run(cs::Draw_Mode::Raytracer);
    const cs::Uniforms_Postprocess_Secondary& s = ctx->sim_ctx.uniforms_postprocess_secondary;
    EXPECT_EQ(s.quantization_RGB, 3);
    EXPECT_EQ(s.pixel_size, -3);
    EXPECT_FLOAT_EQ(s.kuwahara_intensity, 0.5f);
    EXPECT_FLOAT_EQ(s.edge_detect_ramp, 0.25f);
    EXPECT_FLOAT_EQ(s.post_proc_extra_AKF_anisotropy, 0.3f);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.uniforms_postprocess.exposure, 1.25f);
}

TEST_F(Render_Setup, CaptureSettingsComeFromTheCurrentRenderNodeOrTheLastOne) {
    auto* a = make<nodes::Node_Render>();
    auto* b = make<nodes::Node_Render>();
    a->render.depth.depth_max = 10;
    b->render.depth.depth_max = 20;
    b->render.derivative_normal.derivative_normal_low = 50;
    b->render.smoke.smoke_range_max_pc = 80;
    project.current_render_node_id = scene->node.id;   // not a Render node
    run(cs::Draw_Mode::Preview);
    EXPECT_EQ(ctx->sim_ctx.capture_data.depth_max, 20.0f);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.uniforms_raymarch.derivative_normal_low, 2.0f);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.uniforms_raymarch.smoke_range_max, 0.8f);
    project.current_render_node_id = a->node.id;
    run(cs::Draw_Mode::Preview);
    EXPECT_EQ(ctx->sim_ctx.capture_data.depth_max, 10.0f);
}

// ---- Lights -------------------------------------------------------------

TEST_F(Render_Setup, AimedLightsTakeTheirAnglesFromPositions) {
    auto* d = make<nodes::Node_Light_Directional>();
    d->light_dir_definition_prev = nodes::Dir_Light_Definition_Type::Positions;
    d->light_intensity = 3;
    d->light_color = {{0.1, 0.2, 0.3}};
    struct Case {
        std::array<double, 3> target;
        float azimuth, elevation;
    };
    for (const Case& c : {Case{{1, 0, 0}, -90, 0}, Case{{0, 0, 1}, -90, -90}, Case{{0, 0, 0}, -90, 0},
                          Case{{0, 1, 0}, -180, 0}}) {
        d->light_source_position = {0, 0, 0};
        d->light_target_position = c.target;
        const cs::Light_Data l = cindrova2::light_data_from_node(&d->node);
        ASSERT_EQ(l.tag, 2u);
        EXPECT_NEAR(l.directional.azimuth, c.azimuth, 1e-4);
        EXPECT_NEAR(l.directional.elevation, c.elevation, 1e-4);
        EXPECT_EQ(l.directional.intensity, 3.0f);
        EXPECT_FLOAT_EQ(l.directional.color[2], 0.3f);
    }
    d->light_dir_definition_prev = nodes::Dir_Light_Definition_Type::Angles;
    d->light_azimuth = 33;
    d->light_elevation = 12;
    const cs::Light_Data l = cindrova2::light_data_from_node(&d->node);
    EXPECT_EQ(l.directional.azimuth, 33.0f);
    EXPECT_EQ(l.directional.elevation, 12.0f);

    auto* s = make<nodes::Node_Light_Spot>();
    s->light_dir_definition_prev = nodes::Spot_Light_Definition_Type::Positions;
    s->light_position = {1, 1, 1};
    s->light_target_position = {2, 1, 1};
    s->light_cone_angle = 40;
    const cs::Light_Data spot = cindrova2::light_data_from_node(&s->node);
    ASSERT_EQ(spot.tag, 4u);
    EXPECT_NEAR(spot.spot.azimuth, -90, 1e-4);
    EXPECT_EQ(spot.spot.position[0], 1.0f);
    EXPECT_EQ(spot.spot.cone_angle, 40.0f);

    auto* p = make<nodes::Node_Light_Point>();
    p->light_position = {4, 5, 6};
    p->light_bulb_size = 0.5;
    const cs::Light_Data point = cindrova2::light_data_from_node(&p->node);
    ASSERT_EQ(point.tag, 1u);
    EXPECT_EQ(point.point.position[2], 6.0f);
    EXPECT_EQ(point.point.bulb_size, 0.5f);

    auto* a = make<nodes::Node_Light_Ambient>();
    a->ambient_shadowing = 0.7;
    const cs::Light_Data ambient = cindrova2::light_data_from_node(&a->node);
    ASSERT_EQ(ambient.tag, 3u);
    EXPECT_FLOAT_EQ(ambient.ambient.shadowing, 0.007f);  // a fraction of the node's percentage
}

TEST_F(Render_Setup, ALightOfAnotherKindStopsTheProgram) {
    EXPECT_DEATH(cindrova2::light_data_from_node(&scene->node), "Should not happen: Unknown light node type: Node_Scene");
}

// ---- Masking ------------------------------------------------------------

TEST_F(Render_Setup, MaskingUniformsPackTheActiveModulationSlots) {
    auto* vol = make<nodes::Node_Volume>();
    ASSERT_EQ(vol->node.curve_datas.size(), 12u);
    for (size_t i = 0; i < 12; ++i) vol->node.curve_datas[i].unique_id = graph::i64(100 + i);
    vol->z_minus_border = 5;
    vol->x_plus_width = 50;
    vol->modulations[0].active = true;
    vol->modulations[0].operator_combustion = cs::Modulation_Operator_Combustion::Min;
    vol->modulations[0].target_combustion = cs::Modulation_Target_Elements_Combustion::Fuel;
    vol->modulations[0].noise_size = 0.5;
    vol->modulations[0].noise_octaves = 2.5;
    vol->modulations[0].noise_position = {1, 2, 3};
    vol->modulations[1].active = false;
    vol->modulations[2].active = true;
    vol->modulations[2].operator_combustion = cs::Modulation_Operator_Combustion::Replace;
    vol->modulations[2].target_combustion = cs::Modulation_Target_Elements_Combustion::All_Components;
    vol->modulations[2].noise_size = 4;
    vol->modulations[2].noise_octaves = -2.5;
    vol->modulations[2].source_range = {{20, 80}};
    vol->modulations[3].active = false;

    cs::Uniforms_Masking m{};
    m.modulation_noise_seed[2] = 77;   // beyond the active entries: kept
    cindrova2::Masking_Inputs in;
    in.show_simulation = false;
    in.voxel_size = 0.1;
    in.num_voxels_z = 100;
    in.ground_distance = -10;
    cindrova2::setup_masking_uniforms(vol, in, &m);
    EXPECT_EQ(m.modulation_count, 2);
    EXPECT_EQ(m.modulation_target_combustion[0], 23);
    EXPECT_EQ(m.modulation_target_combustion[1], 5);
    EXPECT_FLOAT_EQ(m.modulation_noise_size[0], 2.0f);
    EXPECT_FLOAT_EQ(m.modulation_noise_size[1], 0.25f);
    EXPECT_EQ(m.modulation_noise_octaves[0], 3);
    EXPECT_EQ(m.modulation_noise_octaves[1], -3);
    EXPECT_FLOAT_EQ(m.modulation_noise_position[0][2], 30.0f);
    EXPECT_FLOAT_EQ(m.modulation_source_min[1], 0.2f);
    EXPECT_FLOAT_EQ(m.modulation_source_max[1], 0.8f);
    const int32_t ramps[2][3] = {{100, 101, 102}, {106, 107, 108}};
    for (int n = 0; n < 2; ++n) {
        EXPECT_EQ(m.modulation_per_octave_ramp[n], ramps[n][0]);
        EXPECT_EQ(m.modulation_source_ramp[n], ramps[n][1]);
        EXPECT_EQ(m.modulation_mask_ramp[n], ramps[n][2]);
    }
    EXPECT_EQ(m.modulation_noise_seed[2], 77);
    EXPECT_FALSE(m.show_sim);
    EXPECT_NEAR(m.z_minus_border, 1.05f, 1e-6);
    EXPECT_FLOAT_EQ(m.x_plus_width, 0.5f);

    in.ground_distance = 10;
    cindrova2::setup_masking_uniforms(vol, in, &m);
    EXPECT_NEAR(m.z_minus_border, 0.05f, 1e-7);
}

TEST_F(Render_Setup, WithoutAVolumeNodeTheMaskingUniformsKeepTheirValues) {
    auto* vol = make<nodes::Node_Volume>();
    vol->x_minus_border = 40;
    vol->volume_post_process = cs::Volume_Post_Process_Type::Dilate;
    run(cs::Draw_Mode::Raytracer, vol);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.masking_uniforms.x_minus_border, 0.4f);
    EXPECT_EQ(ctx->sim_ctx.masking_uniforms.volume_post_process, 3);
    vol->x_minus_border = 10;
    run(cs::Draw_Mode::Raytracer, nullptr);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.masking_uniforms.x_minus_border, 0.4f);
}

// The display shows the simulation by the project's setting whether or not a
// Volume Processing node is linked; the record starts with the node's
// neutral settings (no borders, no post-process, no modulation).
TEST_F(Render_Setup, WithoutAVolumeNodeTheSimulationIsShownByTheProjectSetting) {
    const cs::Uniforms_Masking& m = ctx->sim_ctx.masking_uniforms;
    EXPECT_EQ(m.modulation_count, 0);
    EXPECT_EQ(m.volume_post_process, 0);
    EXPECT_EQ(m.x_minus_border, 0.0f);
    for (bool shown : {true, false, true}) {
        project.settings.show_simulation = shown;
        run(cs::Draw_Mode::Raytracer, nullptr);
        EXPECT_EQ(m.show_sim != 0, shown);
    }
}

// ---- Life curves --------------------------------------------------------

TEST(Setup_Curves, LifeCurveSampling) {
    using I = curve::Curve_Interpolation;
    struct Case {
        std::vector<double> positions, values;
        I interpolation;
        std::vector<std::pair<int, float>> expect;   // (index, value)
    };
    const std::vector<Case> cases = {
        {{}, {}, I::Linear, {{0, 0.0f}, {1, 1 / 255.0f}, {128, 128 / 255.0f}, {254, 254 / 255.0f}, {255, 1.0f}}},
        {{0.5}, {2}, I::Linear, {{0, 2.0f}, {127, 2.0f}, {128, 2.0f}, {255, 2.0f}}},
        {{0.6, 0.2}, {7, 3}, I::Constant, {{0, 3.0f}, {51, 3.0f}, {52, 3.0f}, {152, 3.0f}, {153, 7.0f}, {255, 7.0f}}},
        {{0, 1}, {0, 1}, I::Cosine, {{0, 0.0f}, {255, 1.0f}}},
        {{0, 1}, {1, 3}, I::Cubic, {{0, 1.0f}, {255, 3.0f}}},
        {{0, 1, 0.5}, {5, 6}, I::Linear, {{0, 5.0f}, {255, 6.0f}}},   // a position without a value is left out
    };
    for (const Case& c : cases) {
        std::vector<double> p = c.positions, v = c.values;
        float out[256];
        std::fill(out, out + 256, -1.0f);
        cindrova2::calculate_curve_values(p, v, c.interpolation, out, std::pmr::get_default_resource());
        for (auto [i, value] : c.expect) EXPECT_NEAR(out[i], value, 1e-6) << "index " << i;
        for (float f : out) EXPECT_NE(f, -1.0f);
    }
    std::vector<double> p, v;
    float out[256];
    cindrova2::calculate_curve_values(p, v, I::Linear, out, std::pmr::get_default_resource());
    EXPECT_EQ(p, (std::vector<double>{0, 1}));
    EXPECT_EQ(v, (std::vector<double>{0, 1}));
    // Cosine half way: the mid value.
    p = {0, 1};
    v = {0, 2};
    cindrova2::calculate_curve_values(p, v, I::Cosine, out, std::pmr::get_default_resource());
    EXPECT_NEAR(out[128], (1 - std::cos(128 / 255.0 * M_PI)), 1e-5);
}

// ---- GPU rows -------------------------------------------------------------

struct Gpu_Rows : Render_Setup {
    void SetUp() override {
        std::string why;
        if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
        Render_Setup::SetUp();
        for (auto [name, format] : {std::pair{cs::Texture_Name::Gradient_Array_Texture, cs::Internal_Texture_Format::RGBA32F},
                                    std::pair{cs::Texture_Name::Curve_Array_Texture, cs::Internal_Texture_Format::R32F}})
            ctx->textures[size_t(name)] =
                cs::make_texture_chain(name, format, 256, 64, 0, true, cs::Texture_Addressing_Mode::Clamp, true, 1);
    }
    void TearDown() override {
        if (!ctx) return;
        cs::delete_texture_chain(ctx->textures[size_t(cs::Texture_Name::Gradient_Array_Texture)]);
        cs::delete_texture_chain(ctx->textures[size_t(cs::Texture_Name::Curve_Array_Texture)]);
        EXPECT_EQ(gl::glGetError(), GLenum(GL_NO_ERROR));
        Render_Setup::TearDown();
    }
    std::vector<float> read(cs::Texture_Name name, int components) {
        std::vector<float> out(size_t(256 * 64 * components));
        gl::glBindTexture(GL_TEXTURE_1D_ARRAY, GLuint(ctx->textures[size_t(name)].current_handle));
        gl::glGetTexImage(GL_TEXTURE_1D_ARRAY, 0, components == 4 ? GL_RGBA : GL_RED, GL_FLOAT, out.data());
        gl::glBindTexture(GL_TEXTURE_1D_ARRAY, 0);
        return out;
    }
};

TEST_F(Gpu_Rows, RampRowsAndTheirRunningSums) {
    graph::expose_parameter_by_key(&shading->node, "color_single_smoke");
    graph::expose_parameter_by_key(&shading->node, "flames_Ramp_color");
    shading->color_single_smoke = {{0.5, 0.5, 0.5, 1}};
    // A source that is not a gradient: the fallback colour fills the row.
    auto* constant = make<graph::Node_Color>();
    link(&constant->node, "Color", &shading->node, "Smoke color");
    auto* gradient = make<graph::Node_Color_Gradient>();
    gradient->color_gradient.keys.push_back({{1, 0, 0, 1}, 0});
    gradient->color_gradient.keys.push_back({{0, 0, 1, 0.5}, 1});
    link(&gradient->node, "Color", &shading->node, "Fire color");
    ctx->hashes[0] = 0xcbf29ce484222325ull;
    run(cs::Draw_Mode::Raytracer);
    EXPECT_EQ(ctx->sim_ctx.uniforms_gradients.gradient_flags, 3u);
    const uint64_t first_hash = ctx->hashes[0];
    EXPECT_NE(first_hash, 0xcbf29ce484222325ull);

    std::vector<float> rows = read(cs::Texture_Name::Gradient_Array_Texture, 4);
    auto texel = [&](int row, int i, int c) { return rows[size_t((row * 256 + i) * 4 + c)]; };
    const float grey = std::pow(0.5f, 2.2f);
    for (int i : {0, 100, 255}) {
        EXPECT_NEAR(texel(0, i, 0), grey, 1e-5);
        EXPECT_NEAR(texel(0, i, 3), 1.0f, 1e-6);
    }
    EXPECT_NEAR(texel(32, 255, 0), 256 * grey, 1e-2);
    EXPECT_NEAR(texel(32, 255, 3), 256.0f, 1e-3);
    EXPECT_NEAR(texel(1, 0, 0), 1.0f, 1e-6);
    EXPECT_NEAR(texel(1, 255, 2), 1.0f, 1e-6);
    EXPECT_NEAR(texel(1, 255, 3), 0.5f, 1e-6);

    // Unlinking the fire pin clears its bit and leaves its rows alone.
    graph::unlink_pin(graph::Any_Pin_Ptr(input(&shading->node, "Fire color")));
    ctx->hashes[0] = 0xcbf29ce484222325ull;
    run(cs::Draw_Mode::Raytracer);
    EXPECT_EQ(ctx->sim_ctx.uniforms_gradients.gradient_flags, 1u);
    EXPECT_NE(ctx->hashes[0], first_hash);
    rows = read(cs::Texture_Name::Gradient_Array_Texture, 4);
    EXPECT_NEAR(texel(1, 255, 3), 0.5f, 1e-6);
}

TEST_F(Gpu_Rows, CurvesAreNumberedInListOrderAndUploaded) {
    auto* v1 = make<nodes::Node_Volume>();
    auto* burst = make<nodes::Node_Shape_Burst>();
    ASSERT_EQ(burst->node.curve_datas.size(), 1u);
    graph::Curve_Data& c0 = v1->node.curve_datas[0];
    curve::clear_keys_array(c0.keys);
    curve::add_key_to_array(c0.keys, 0.5, 0.75, false);
    curve::clear_keys_array(v1->node.curve_datas[1].keys);
    connected = {&scene->node, &v1->node, &burst->node};
    run(cs::Draw_Mode::Raytracer);
    for (size_t i = 0; i < 12; ++i) EXPECT_EQ(v1->node.curve_datas[i].unique_id, graph::i64(i));
    EXPECT_EQ(burst->node.curve_datas[0].unique_id, 12);
    std::vector<float> rows = read(cs::Texture_Name::Curve_Array_Texture, 1);
    for (int i : {0, 128, 255}) {
        EXPECT_FLOAT_EQ(rows[size_t(i)], 0.75f);
        EXPECT_EQ(rows[size_t(256 + i)], 0.0f);
    }
    for (int i = 0; i < 256; ++i) EXPECT_EQ(rows[size_t(12 * 256 + i)], burst->node.curve_datas[0].values[size_t(i)]);

    connected = {&scene->node, &burst->node};
    run(cs::Draw_Mode::Raytracer);
    EXPECT_EQ(burst->node.curve_datas[0].unique_id, 0);

    // More curves than the texture has rows: the ones beyond get no row.
    connected = {&scene->node};
    for (int i = 0; i < 6; ++i) connected.push_back(&make<nodes::Node_Volume>()->node);
    run(cs::Draw_Mode::Raytracer);
    EXPECT_EQ(graph::node_data<nodes::Node_Volume>(connected.back())->node.curve_datas.back().unique_id, 71);
}

}  // namespace
