// The set-up driver: node discovery, connection flags, the grid, the camera
// and sizes, the backplate, the vector field and the quality settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "base/hash.h"
#include "base/log.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_forces.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_scene.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/simulator_setup/simulator_setup_hints.h"
#include "simulator_setup_fixture.h"

using cindrova_simulator::Draw_Mode;
using cindrova_simulator::Texture_Name;

// Defined beside the preferences' record (simulator_setup_viewport_test.cpp).
namespace cindrova2_test_access {
void set_viewport_lighting_quality(int64_t quality);
}

namespace {

struct Driver_Test : setup_test::Setup_Fixture {
    nodes::Node_Simulation* sim = nullptr;
    nodes::Node_Scene* scene = nullptr;
    nodes::Node_Shading* shading = nullptr;

    // Simulation -> Scene (Volume), Shading -> Scene.
    void make_graph() {
        sim = add<nodes::Node_Simulation>();
        scene = add<nodes::Node_Scene>();
        shading = add<nodes::Node_Shading>();
        sim->timestep = 30;
        sim->voxel_size = 0.5;
        link(&sim->node, "Volume", &scene->node, "Volume");
        link(&shading->node, "Shading", &scene->node, "Shading");
    }
    void run(Draw_Mode mode = Draw_Mode::Raytracer, double time = 0) {
        cindrova2::do_simulation_setup(project, ctx.get(), mode, time);
    }
};

}  // namespace

TEST_F(Driver_Test, WithoutOneSceneNothingChanges) {
    REQUIRE_SETUP_GL();
    ctx->sim_ctx.timestep = 123;
    run();   // empty graph
    EXPECT_EQ(ctx->sim_ctx.timestep, 123);
    make_graph();
    auto* second = add<nodes::Node_Scene>();
    (void)second;
    run();   // two enabled Scene nodes
    EXPECT_EQ(ctx->sim_ctx.timestep, 123);
    EXPECT_FALSE(ctx->shading_ctx.has_shading);
    second->node.disabled = true;
    run();
    EXPECT_EQ(ctx->sim_ctx.timestep, 30);
    EXPECT_TRUE(ctx->shading_ctx.has_shading);
}

TEST_F(Driver_Test, ShadingNotUpstreamStopsTheSetup) {
    REQUIRE_SETUP_GL();
    sim = add<nodes::Node_Simulation>();
    scene = add<nodes::Node_Scene>();
    shading = add<nodes::Node_Shading>();
    link(&sim->node, "Volume", &scene->node, "Volume");
    ctx->sim_ctx.timestep = 123;
    run();
    EXPECT_EQ(ctx->sim_ctx.timestep, 123);
    EXPECT_FALSE(ctx->shading_ctx.has_shading);
}

TEST_F(Driver_Test, ConnectionFlags) {
    REQUIRE_SETUP_GL();
    make_graph();
    run();
    EXPECT_TRUE(ctx->sim_ctx.sim_connect);
    EXPECT_FALSE(ctx->sim_ctx.vol_connect);
    EXPECT_FALSE(ctx->sim_ctx.part_connect);
    auto* emitter = add<nodes::Node_Particles_Emitter>();
    link(&emitter->node, "Particle Emitter", &sim->node, "Emitters");
    run();
    EXPECT_TRUE(ctx->sim_ctx.part_connect);
    EXPECT_TRUE(cindrova2::has_linked_particle_emitter(sim));
}

TEST_F(Driver_Test, VolumeProcessingBetweenSimulationAndScene) {
    REQUIRE_SETUP_GL();
    sim = add<nodes::Node_Simulation>();
    scene = add<nodes::Node_Scene>();
    shading = add<nodes::Node_Shading>();
    auto* vol = add<nodes::Node_Volume>();
    link(&sim->node, "Volume", &vol->node, "Volume");
    link(&vol->node, "Volume", &scene->node, "Volume");
    link(&shading->node, "Shading", &scene->node, "Shading");
    vol->volume_post_process = cindrova_simulator::Volume_Post_Process_Type::Sharpen;
    run();
    EXPECT_TRUE(ctx->sim_ctx.vol_connect);
    EXPECT_FALSE(ctx->sim_ctx.sim_connect);
    EXPECT_EQ(ctx->sim_ctx.volume_post_process, cindrova_simulator::Volume_Post_Process_Type::Sharpen);
    EXPECT_TRUE(cindrova2::nodes_are_linked(&vol->node, &scene->node));
    EXPECT_TRUE(cindrova2::nodes_are_linked(&scene->node, &vol->node));
    EXPECT_FALSE(cindrova2::nodes_are_linked(&sim->node, &scene->node));
}

TEST_F(Driver_Test, RequestedResolutionAppliesOnce) {
    REQUIRE_SETUP_GL();
    make_graph();
    sim->requested_num_voxels = {20, 100, 33};
    sim->requested_voxel_size = 0.25;
    sim->should_apply_new_resolution = true;
    run();
    EXPECT_EQ(sim->num_voxels[0].value, 32);
    EXPECT_EQ(sim->num_voxels[1].value, 128);
    EXPECT_EQ(sim->num_voxels[2].value, 64);
    EXPECT_EQ(sim->voxel_size, 0.25);
    EXPECT_FALSE(sim->should_apply_new_resolution);
    EXPECT_EQ(ctx->sim_ctx.num_voxels[1], 128);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.voxel_size, 0.25f);
    sim->requested_num_voxels = {64, 64, 64};
    run();
    EXPECT_EQ(sim->num_voxels[0].value, 32);
}

TEST_F(Driver_Test, ZeroPositionCentre) {
    REQUIRE_SETUP_GL();
    make_graph();
    sim->num_voxels = {64, 64, 64};
    sim->voxel_size = 0.5;
    sim->zero_position_x = cindrova_simulator::Zero_Positioning::Center;
    sim->zero_position_y = cindrova_simulator::Zero_Positioning::Min;
    sim->zero_position_z = cindrova_simulator::Zero_Positioning::Max;
    sim->position = {1.5, 2, 3};
    run();
    EXPECT_DOUBLE_EQ(sim->zero_position_in_units[0], 16 - sim->transform.position[0]);
    EXPECT_DOUBLE_EQ(sim->zero_position_in_units[1], 0 - sim->transform.position[1]);
    EXPECT_DOUBLE_EQ(sim->zero_position_in_units[2], 32 - sim->transform.position[2]);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.zero_position_in_units[0], float(sim->zero_position_in_units[0]));
}

TEST_F(Driver_Test, ViewportSizes) {
    REQUIRE_SETUP_GL();
    make_graph();
    struct Row { int32_t w, h, tw, th; int64_t rw, rh, ow, oh; float aspect; };
    for (Row r : {Row{3, 2, 1920, 1080, 4, 4, 4, 4, 1.0f}, Row{2560, 1440, 4096, 2160, 1920, 1080, 2560, 1440, 2560.f / 1440.f},
                  Row{2560, 1440, 1920, 1080, 1920, 1080, 1920, 1080, 2560.f / 1440.f}}) {
        cindrova2::app().viewport_rect = {0, 0, r.w, r.h};
        cindrova2::app().viewport_render_target = {r.tw, r.th};
        run();
        auto& sc = ctx->sim_ctx;
        EXPECT_EQ(sc.render_size[0], r.rw) << r.w;
        EXPECT_EQ(sc.render_size[1], r.rh) << r.h;
        EXPECT_EQ(sc.output_size[0], r.ow) << r.w;
        EXPECT_EQ(sc.output_size[1], r.oh) << r.h;
        EXPECT_FLOAT_EQ(sc.viewport_aspect, r.aspect);
        EXPECT_FLOAT_EQ(sc.cam_aspect, r.aspect);   // the default camera follows the viewport
    }
}

TEST_F(Driver_Test, PreviewIsLimitedByTheRenderCamera) {
    REQUIRE_SETUP_GL();
    make_graph();
    auto* cam = add<nodes::Node_Camera>();
    cam->display_resolution[0] = 1280;
    cam->display_resolution[1] = 720;
    project->graph->active_node_id = cam->node.id;
    cindrova2::app().viewport_rect = {0, 0, 2560, 1440};
    cindrova2::app().viewport_render_target = {4096, 2160};
    run(Draw_Mode::Preview);
    EXPECT_EQ(ctx->sim_ctx.render_size[0], 1280);
    EXPECT_EQ(ctx->sim_ctx.render_size[1], 720);
    EXPECT_EQ(ctx->sim_ctx.output_size[0], 1280);
    EXPECT_EQ(ctx->sim_ctx.output_size[1], 720);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.cam_aspect, 1280.f / 720.f);
    // The viewport draws through the viewport camera: the default one.
    run(Draw_Mode::Raytracer);
    EXPECT_EQ(ctx->sim_ctx.render_size[0], 1920);
    EXPECT_FLOAT_EQ(ctx->sim_ctx.cam_aspect, 2560.f / 1440.f);
}

TEST_F(Driver_Test, BackplateFrames) {
    REQUIRE_SETUP_GL();
    make_graph();
    auto* cam = graph::node_data<nodes::Node_Camera>(project->default_camera);
    cam->use_back_plate = true;
    cam->backplate_filename = "plates/plate_####.png";
    cam->backplate_frame_rate = 24;
    cam->backplate_first_frame = 10;
    project->settings.show_backplates = true;
    struct Row { double time; int64_t frame; };
    for (Row r : {Row{2.0, 38}, Row{0.999999999, 14}, Row{0.99999, 13}, Row{0, -10}}) {
        run(Draw_Mode::Raytracer, r.time);
        EXPECT_EQ(ctx->sim_ctx.backplate.current_frame, r.frame) << r.time;
    }
    EXPECT_TRUE(ctx->sim_ctx.backplate.active);
    EXPECT_EQ(ctx->sim_ctx.backplate.filename, "plates/plate_####.png");
    EXPECT_EQ(ctx->sim_ctx.backplate.frame_rate, 24);

    ctx->sim_ctx.backplate.last_filepath = "plates/plate_0038.png";
    project->settings.show_backplates = false;
    run();
    EXPECT_FALSE(ctx->sim_ctx.backplate.active);
    EXPECT_TRUE(ctx->sim_ctx.backplate.last_filepath.empty());
    const auto& chain = ctx->textures[size_t(Texture_Name::Backplate_Texture)];
    EXPECT_EQ(chain.w, 4u);
    EXPECT_EQ(chain.h, 4u);
    EXPECT_EQ(chain.d, 0u);
}

TEST_F(Driver_Test, LightingQualityMultiplier) {
    REQUIRE_SETUP_GL();
    make_graph();
    struct Row { int64_t viewport, exported; Draw_Mode mode; int32_t multiplier; };
    const Row rows[] = {
        {0, 2, Draw_Mode::Raytracer, 4}, {1, 2, Draw_Mode::Raytracer, 2}, {2, 0, Draw_Mode::Raytracer, 1},
        {0, 0, Draw_Mode::Preview, 4},   {0, 1, Draw_Mode::No_Render, 2}, {0, 7, Draw_Mode::Debug, 1},
        {-1, 0, Draw_Mode::Raytracer, 1},
    };
    for (const Row& r : rows) {
        cindrova2_test_access::set_viewport_lighting_quality(r.viewport);
        project->settings.export_quality.lighting_quality = r.exported;
        run(r.mode);
        EXPECT_EQ(ctx->sim_ctx.lighting_quality_multiplier, r.multiplier) << r.viewport << " " << r.exported;
    }
}

TEST_F(Driver_Test, ProjectionRecipeIsReplacedEveryCall) {
    REQUIRE_SETUP_GL();
    make_graph();
    project->settings.projection_recipe = "Projection:\n0 Corner 2 1.0\n1 Vertex 4 0.8\n";
    run();
    ASSERT_EQ(ctx->sim_ctx.projection_recipe.size(), 1u);
    EXPECT_EQ(ctx->sim_ctx.projection_recipe[0].size(), 2u);
    project->settings.projection_recipe = "";
    run();
    EXPECT_TRUE(ctx->sim_ctx.projection_recipe.empty());
}

TEST_F(Driver_Test, DebugAndSceneData) {
    REQUIRE_SETUP_GL();
    make_graph();
    auto* vort = add<nodes::Node_Force_Vorticles>();
    vort->vorticles_active = true;
    vort->vorticles_view = true;
    project->graph->active_node_id = vort->node.id;
    project->settings.show_masking = true;
    project->viewport_tab = 3;
    scene->rendering_style = cindrova_simulator::Rendering_Style::Kuwahara;
    ctx->sim_ctx.vorticles_active = true;
    run();
    EXPECT_TRUE(ctx->sim_ctx.debug_data.show_vorticles);
    EXPECT_TRUE(ctx->sim_ctx.debug_data.show_masking);
    EXPECT_TRUE(ctx->sim_ctx.debug_data.in_debugger);
    EXPECT_EQ(ctx->sim_ctx.scene_data.rendering_style, cindrova_simulator::Rendering_Style::Kuwahara);
    vort->vorticles_view = false;
    run();
    EXPECT_FALSE(ctx->sim_ctx.debug_data.show_vorticles);
}

TEST_F(Driver_Test, SettingsCopiedFromTheSimulationNode) {
    REQUIRE_SETUP_GL();
    make_graph();
    sim->collision_fudge = 25;
    sim->hourglass_filter_strength = 50;
    sim->projection_controls.projection_iterations = 3.9;
    sim->projection_controls.smooth_omega = 80;
    sim->advection_accuracy = cindrova_simulator::Advection_Accuracy::Fourth_Order;
    sim->blending_curve = cindrova_simulator::Blending_Curve::Cubic;
    run();
    auto& sc = ctx->sim_ctx;
    EXPECT_FLOAT_EQ(sc.collision_fudge, 0.75f);
    EXPECT_FLOAT_EQ(sc.hourglass_filter_strength, 0.5f);
    EXPECT_EQ(sc.projection_iterations, 3);
    EXPECT_FLOAT_EQ(sc.smooth_omega, 0.8f);
    EXPECT_EQ(sc.advection_accuracy, cindrova_simulator::Advection_Accuracy::Fourth_Order);
    EXPECT_EQ(sc.blending_curve, cindrova_simulator::Blending_Curve::Cubic);
}

TEST_F(Driver_Test, VectorFieldUploadsWhenNameOrContentChanges) {
    REQUIRE_SETUP_GL();
    make_graph();
    auto* vf = add<nodes::Node_Force_Vector_Field>();
    vf->filename = "a.fga";
    vf->num = {2, 1, 1};
    vf->vectors = {{1, 2, 3, 0}, {4, 5, 6, 0}};
    vf->vectors_hash = 77;

    struct Capture {
        static void log(void* data, base::Log_Level, std::string_view message, const base::Source_Location&) {
            if (message == "VF Content changed, swapping content.") ++*static_cast<int*>(data);
        }
    };
    int swaps = 0;
    base::Logger previous = base::set_context_logger({Capture::log, &swaps, base::Log_Level::Debug, 0});
    ctx->hashes[0] = base::FNV64_OFFSET;
    run();
    const uint64_t after_first = ctx->hashes[0];
    run();   // unchanged: no upload, no fold
    EXPECT_EQ(ctx->hashes[0], after_first);
    vf->filename = "b.fga";   // same vectors hash, another name
    run();
    base::set_context_logger(previous);
    EXPECT_EQ(swaps, 2);
    EXPECT_EQ(ctx->sim_ctx.vf_data.filename_hash, base::fnv1_64("b.fga", 5));
    EXPECT_EQ(ctx->sim_ctx.vf_data.vectors_hash, 77u);
    EXPECT_EQ(after_first, base::fnv1_64(vf->vectors.data(), 32, base::FNV64_OFFSET));

    const auto& chain = ctx->textures[size_t(Texture_Name::Vector_Field)];
    EXPECT_EQ(chain.w, 2u);
    std::vector<float> texels(8, -1);
    gl::glBindTexture(GL_TEXTURE_3D, GLuint(chain.current_handle));
    gl::glGetTexImage(GL_TEXTURE_3D, 0, GL_RGBA, GL_FLOAT, texels.data());
    gl::glBindTexture(GL_TEXTURE_3D, 0);
    EXPECT_EQ(texels, (std::vector<float>{1, 2, 3, 0, 4, 5, 6, 0}));
}

TEST_F(Driver_Test, VectorFieldThatDoesNotFillItsGridIsNotUploaded) {
    REQUIRE_SETUP_GL();
    make_graph();
    auto* vf = add<nodes::Node_Force_Vector_Field>();
    vf->filename = "short.fga";
    vf->num = {4, 4, 4};
    vf->vectors = {{1, 2, 3, 0}};
    vf->vectors_hash = 5;
    ctx->hashes[0] = base::FNV64_OFFSET;
    run();
    EXPECT_EQ(ctx->textures[size_t(Texture_Name::Vector_Field)].w, 4u);
    EXPECT_EQ(ctx->hashes[0], base::FNV64_OFFSET);
}

TEST_F(Driver_Test, FloorWithTolerance) {
    EXPECT_EQ(cindrova2::floor_with_tolerance(23.999999976), 24);
    EXPECT_EQ(cindrova2::floor_with_tolerance(23.99976), 23);
    EXPECT_EQ(cindrova2::floor_with_tolerance(-0.5), -1);
    EXPECT_EQ(cindrova2::floor_with_tolerance(5), 5);
}

// ---- Set-up hints -----------------------------------------------------------

TEST_F(Driver_Test, HintsOfAnEmptyGraph) {
    auto hints = cindrova2::get_graph_setup_hints(project->graph, false, &base::temp_arena());
    const std::vector<std::string_view> expected = {
        "No \"Simulation\" node", "No \"Scene\" node", "No \"Shading\" node",
        "No \"Volume\" no \"Particles\" connected to \"Scene\"", "\"Scene\" node not connected to \"Shading\""};
    EXPECT_EQ(std::vector<std::string_view>(hints.begin(), hints.end()), expected);
    auto imperative = cindrova2::get_graph_setup_hints(project->graph, true, &base::temp_arena());
    ASSERT_EQ(imperative.size(), 5u);
    EXPECT_EQ(imperative[0], "Create a \"Simulation\" node");
    EXPECT_EQ(imperative[3], "Connect either \"Volume\" or \"Particles\" pins of the \"Scene\" node");
    EXPECT_EQ(imperative[4], "Connect the \"Scene\" node to the \"Shading\" node");
}

TEST_F(Driver_Test, HintsOfPartialGraphs) {
    make_graph();
    auto hints = cindrova2::get_graph_setup_hints(project->graph, false, &base::temp_arena());
    EXPECT_EQ(std::vector<std::string_view>(hints.begin(), hints.end()),
              std::vector<std::string_view>{"Connect a lighting node to the \"Shading\" node"});

    graph::Node* light = &add<nodes::Node_Force_Point>()->node;   // any node kind that is not a light
    (void)light;
    auto* second = add<nodes::Node_Simulation>();
    hints = cindrova2::get_graph_setup_hints(project->graph, false, &base::temp_arena());
    ASSERT_GE(hints.size(), 2u);
    EXPECT_EQ(hints[0], "No \"Simulation\" node");   // two count as none
    EXPECT_EQ(hints[1], "No \"Volume\" no \"Particles\" connected to \"Scene\"");
    second->node.disabled = true;
    hints = cindrova2::get_graph_setup_hints(project->graph, false, &base::temp_arena());
    EXPECT_EQ(hints.size(), 1u);
}

TEST_F(Driver_Test, SearchesEndOnCyclicGraphs) {
    auto* a = add<nodes::Node_Volume>();
    auto* b = add<nodes::Node_Volume>();
    link(&a->node, "Volume", &b->node, "Volume");
    link(&b->node, "Volume", &a->node, "Volume");
    EXPECT_EQ(graph::find_linked_shading_node(&a->node, 1), nullptr);
    EXPECT_EQ(graph::find_linked_shading_node(&a->node, 2), nullptr);
    EXPECT_EQ(graph::find_linked_skybox_node(&a->node), nullptr);
    EXPECT_EQ(cindrova2::find_linked_scene_node(&b->node, 2), nullptr);
    EXPECT_TRUE(cindrova2::nodes_are_linked(&a->node, &b->node));
}

TEST_F(Driver_Test, SearchesStopAtDisabledNodes) {
    make_graph();
    auto* vol = add<nodes::Node_Volume>();
    link(&vol->node, "Volume", &scene->node, "Volume");
    EXPECT_EQ(graph::find_linked_shading_node(&scene->node, 1), shading);
    EXPECT_EQ(cindrova2::find_linked_scene_node(&shading->node, 2), scene);
    shading->node.disabled = true;
    EXPECT_EQ(graph::find_linked_shading_node(&scene->node, 1), nullptr);
    shading->node.disabled = false;
    scene->node.on = false;   // the search starts at a switched-off node: nothing behind it
    EXPECT_EQ(graph::find_linked_shading_node(&scene->node, 1), nullptr);
    scene->node.on = true;
}

TEST_F(Driver_Test, RenderCameraTakesWorldUnitsToTheImage) {
    auto* cam = graph::new_node<nodes::Node_Camera>(&setup_test::registry());
    cam->exposed.position = {1, -10, 2};
    cam->exposed.field_of_view = 60;
    cam->exposed.near_plane = 0.1;
    cam->exposed.far_plane = 100;
    cam->node.vtable->update(&cam->node);
    auto& sc = ctx->sim_ctx;
    sc.voxel_size = 0.5f;
    sc.num_voxels[0] = sc.num_voxels[1] = sc.num_voxels[2] = 32;   // 16 units a side
    sc.zero_position_in_units[0] = 8;
    sc.zero_position_in_units[1] = 8;
    sc.zero_position_in_units[2] = 0;
    sc.cam_aspect = sc.viewport_aspect = 800.0f / 600.0f;   // no Render_Opaque texture: the whole view
    cindrova2::set_render_camera(ctx.get(), cam, 800, 600, 0.5f, 0.5f);
    auto clip = [&](std::array<double, 3> world) {
        const float g[4] = {float(world[0]), float(world[1]), float(world[2]), 1};
        std::array<float, 4> c{};
        for (int r = 0; r < 4; r++)
            for (int k = 0; k < 4; k++) c[r] += sc.pvm_mat[k][r] * g[k];
        return std::array<float, 3>{c[0] / c[3], c[1] / c[3], c[2] / c[3]};
    };
    const auto& f = cam->forward;
    const auto& r = cam->right;
    const auto& u = cam->up;
    auto ahead = clip({1 + 5 * f[0], -10 + 5 * f[1], 2 + 5 * f[2]});
    EXPECT_NEAR(ahead[0], 0, 1e-5);
    EXPECT_NEAR(ahead[1], 0, 1e-5);
    EXPECT_GT(ahead[2], -1);
    EXPECT_LT(ahead[2], 1);
    auto right = clip({1 + 5 * f[0] + r[0], -10 + 5 * f[1] + r[1], 2 + 5 * f[2] + r[2]});
    EXPECT_GT(right[0], 0);
    auto up = clip({1 + 5 * f[0] + u[0], -10 + 5 * f[1] + u[1], 2 + 5 * f[2] + u[2]});
    EXPECT_GT(up[1], 0);
    // The ray-marcher's frustum edge: forward + right * 1 is at the image's
    // right edge, forward + up * 1 at its top.
    const float* rr = sc.uniforms_raymarch.cam_r;
    const float* ru = sc.uniforms_raymarch.cam_u;
    auto edge_x = clip({1 + 5 * (f[0] + rr[0]), -10 + 5 * (f[1] + rr[1]), 2 + 5 * (f[2] + rr[2])});
    EXPECT_NEAR(edge_x[0], 1, 1e-4);
    auto edge_y = clip({1 + 5 * (f[0] + ru[0]), -10 + 5 * (f[1] + ru[1]), 2 + 5 * (f[2] + ru[2])});
    EXPECT_NEAR(edge_y[1], 1, 1e-4);
    // The camera in grid units from the grid's centre (4, 4, 8 metres from
    // the origin), and the ray-march block carries it too.
    EXPECT_FLOAT_EQ(sc.cam_pos[0], (1 + 8 - 8) / 0.5f);
    EXPECT_FLOAT_EQ(sc.uniforms_raymarch.cam_pos[1], (-10 + 8 - 8) / 0.5f);
    EXPECT_FLOAT_EQ(sc.cam_pos[2], (2 + 0 - 8) / 0.5f);
    EXPECT_FLOAT_EQ(sc.cam_fov, 60);
    EXPECT_FALSE(sc.use_orthographic);
    // The grid's centre is the origin of grid units.
    EXPECT_NEAR(sc.model_mat[3][0] + sc.model_mat[0][0] * (8 - 8), 0, 1e-6);
    EXPECT_NEAR(sc.model_mat[3][2] + sc.model_mat[2][2] * 8, 0, 1e-6);
    graph::delete_node(&cam->node);
}

// A 90-degree camera whose aspect matches the viewport's gives the ray-marcher
// right and up vectors of length 1 and a symmetric frustum; a pixel offset
// shifts the frustum by (offset - 0.5) pixels, an orthographic camera not.
TEST_F(Driver_Test, RenderCameraFrustumAndPixelOffset) {
    auto* cam = graph::new_node<nodes::Node_Camera>(&setup_test::registry());
    cam->exposed.position = {0, -10, 0};
    cam->exposed.field_of_view = 90;
    cam->exposed.near_plane = 0;
    cam->exposed.far_plane = 100;
    cam->node.vtable->update(&cam->node);
    auto& sc = ctx->sim_ctx;
    sc.voxel_size = 1;
    sc.num_voxels[0] = sc.num_voxels[1] = sc.num_voxels[2] = 32;
    sc.cam_aspect = sc.viewport_aspect = 1;
    auto length = [](const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); };
    // The image x of a world point.
    auto image_x = [&](float x, float y, float z) {
        float c[4] = {};
        const float g[4] = {x, y, z, 1};
        for (int r = 0; r < 4; r++)
            for (int k = 0; k < 4; k++) c[r] += sc.pvm_mat[k][r] * g[k];
        return c[0] / c[3];
    };
    struct Row { cindrova_simulator::Camera_Projection projection; float offset, axis_x; };
    using P = cindrova_simulator::Camera_Projection;
    for (Row row : {Row{P::Perspective, 0.5f, 0}, Row{P::Perspective, 1.0f, -1.0f / 64}, Row{P::Perspective, 0.0f, 1.0f / 64},
                    Row{P::Orthographic, 1.0f, 0}}) {
        cam->exposed.projection = row.projection;
        cam->exposed.orthographic_width = 8;
        cam->node.vtable->update(&cam->node);
        cindrova2::set_render_camera(ctx.get(), cam, 64, 64, row.offset, 0.5f);
        if (row.projection == P::Perspective) {
            EXPECT_NEAR(length(sc.uniforms_raymarch.cam_r), 1, 1e-5);
            EXPECT_NEAR(length(sc.uniforms_raymarch.cam_u), 1, 1e-5);
        }
        EXPECT_NEAR(length(sc.cam_r), 1, 1e-5);
        // A point on the camera's axis moves against the frustum's shift.
        const auto& p = cam->position;
        const auto& f = cam->forward;
        EXPECT_NEAR(image_x(float(p[0] + 5 * f[0]), float(p[1] + 5 * f[1]), float(p[2] + 5 * f[2])), row.axis_x, 1e-5)
            << row.offset;
    }
    graph::delete_node(&cam->node);
}

// An orthographic view shows voxel size x width of the scene across its
// half width, as the overlay's camera draws the gizmos: the volume and the
// gizmos agree at any voxel size.
TEST_F(Driver_Test, AnOrthographicViewsWidthIsTheOverlaysAtAnyVoxelSize) {
    auto* cam = graph::new_node<nodes::Node_Camera>(&setup_test::registry());
    cam->exposed.position = {0, -10, 0};
    cam->exposed.projection = cindrova_simulator::Camera_Projection::Orthographic;
    cam->exposed.orthographic_width = 8;
    cam->exposed.near_plane = 0;
    cam->exposed.far_plane = 100;
    cam->node.vtable->update(&cam->node);
    auto& sc = ctx->sim_ctx;
    sc.num_voxels[0] = sc.num_voxels[1] = sc.num_voxels[2] = 32;
    sc.cam_aspect = sc.viewport_aspect = 1;
    for (const float voxel : {1.0f, 0.5f, 0.25f}) {
        sc.voxel_size = voxel;
        cindrova2::set_render_camera(ctx.get(), cam, 64, 64, 0.5f, 0.5f);
        // A world point 2 units right of the camera's axis.
        const float world[3] = {float(cam->position[0] + 5 * cam->forward[0] + 2 * cam->right[0]),
                                float(cam->position[1] + 5 * cam->forward[1] + 2 * cam->right[1]),
                                float(cam->position[2] + 5 * cam->forward[2] + 2 * cam->right[2])};
        float c[4] = {};
        const float g[4] = {world[0], world[1], world[2], 1};
        for (int r = 0; r < 4; r++)
            for (int k = 0; k < 4; k++) c[r] += sc.pvm_mat[k][r] * g[k];
        EXPECT_NEAR(c[0] / c[3], 2 / (voxel * 8), 1e-4) << voxel;
        EXPECT_FLOAT_EQ(sc.uniforms_raymarch.orthographic_width, 8) << voxel;
    }
    graph::delete_node(&cam->node);
}

// A node standing in for a subgraph boundary: its input stands for what its
// output is linked to.
TEST_F(Driver_Test, LinksAreFollowedThroughPassthroughPins) {
    sim = add<nodes::Node_Simulation>();
    scene = add<nodes::Node_Scene>();
    auto* boundary = add<nodes::Node_Volume>();
    graph::Pin* edge = setup_test::find_pin(&boundary->node, "Volume", false);
    graph::Pin* inside = setup_test::find_pin(&boundary->node, "Volume", true);
    ASSERT_TRUE(edge && inside);
    edge->passthrough = inside;
    link(&sim->node, "Volume", &boundary->node, "Volume");
    link(&boundary->node, "Volume", &scene->node, "Volume");
    EXPECT_TRUE(cindrova2::nodes_are_linked(&sim->node, &scene->node));
    EXPECT_FALSE(cindrova2::nodes_are_linked(&sim->node, &boundary->node));   // the boundary is looked through
}

TEST_F(Driver_Test, LightingHintWhenTheLightsLinkLeadsNowhere) {
    make_graph();
    auto* boundary = add<nodes::Node_Volume>();
    graph::Pin* out = &boundary->node.outputs[0]->base;
    out->passthrough = &boundary->node.inputs[0]->base;   // nothing is linked behind it
    graph::link_pin(graph::as_output(out), graph::as_input(setup_test::find_pin(&shading->node, "Lights", false)));
    auto hints = cindrova2::get_graph_setup_hints(project->graph, false, &base::temp_arena());
    ASSERT_EQ(hints.size(), 1u);
    EXPECT_EQ(hints[0], "Connect a lighting node to the \"Shading\" node");
    out->passthrough = nullptr;   // a real node behind the link
    hints = cindrova2::get_graph_setup_hints(project->graph, false, &base::temp_arena());
    EXPECT_TRUE(hints.empty());
}
