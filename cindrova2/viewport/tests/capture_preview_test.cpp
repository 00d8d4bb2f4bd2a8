// The Render tab's arithmetic: stepping through the capture types, placing
// the image, the crop handles' resolution change with the camera widened to
// match, and which Render node is previewed.
#include <gtest/gtest.h>

#include <stb/stb_image.h>

#include <cmath>
#include <memory>

#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_render.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/tests/app_env.h"
#include "cindrova2/tests/app_fixture.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/viewport/capture_preview.h"
#include "cindrova2/viewport/viewport_render.h"
#include "graph/graph.h"
#include "graph/queries.h"
#include "testing/headless_gl.h"

namespace {

namespace cm = cindrova2;
namespace cs = cindrova_simulator;
using CT = cindrova_simulator::Capture_Type;

TEST(Capture_Preview, CaptureTypesStepAndWrapAtBothEnds) {
    EXPECT_EQ(cm::capture_type_step(CT::Shapes_Alpha, 1), CT::Render_Viewport);
    EXPECT_EQ(cm::capture_type_step(CT::Render_Viewport, -1), CT::Shapes_Alpha);
    EXPECT_EQ(cm::capture_type_step(CT::Smoke, 1), CT::Emissive_Scattering);
    EXPECT_EQ(cm::capture_type_step(CT::Smoke, -1), CT::Render_All);
}

TEST(Capture_Preview, TheImageIsTheResolutionAtTheZoomOrFillsTheAreaCentred) {
    struct Case {
        std::array<double, 2> resolution;
        double percent;
        bool fit;
        kui::Rect area, expected;
    };
    const Case cases[] = {
        {{1920, 1080}, 50, false, {0, 0, 1200, 800}, {120, 130, 960, 540}},
        {{1920, 1080}, 50, true, {0, 0, 1000, 1000}, {0, 219, 1000, 562}},
        // A wide area: the height fills it.
        {{1920, 1080}, 100, true, {10, 20, 2000, 540}, {530, 20, 960, 540}},
        // Larger than the area without fitting: centred, it overhangs.
        {{800, 600}, 200, false, {0, 0, 1000, 1000}, {-300, -100, 1600, 1200}},
        // Fractions of the resolution are dropped.
        {{100.9, 50.7}, 100, false, {0, 0, 100, 50}, {0, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        const kui::Rect r = cm::capture_preview_image_rect(c.resolution, c.percent, c.fit, c.area);
        EXPECT_EQ(r, c.expected) << c.resolution[0] << " x " << c.resolution[1] << " at " << c.percent;
    }
}

TEST(Capture_Preview, CropChangeIsTwiceTheTravelInResolutionPixelsAndKeepsEightPixels) {
    // Ten screen pixels outward on a 960-pixel frame of a 1920-pixel width.
    cm::Crop_Drag drag{{10, 0}};
    std::array<double, 2> change = cm::crop_resolution_change(&drag, {1920, 1080}, {960, 540});
    EXPECT_DOUBLE_EQ(change[0], 40);
    EXPECT_DOUBLE_EQ(change[1], 0);
    // Far inward: the width stops at 8 and the drag keeps what that allows.
    drag = {{-1000, -5}};
    change = cm::crop_resolution_change(&drag, {1920, 1080}, {960, 540});
    EXPECT_DOUBLE_EQ(1920 + change[0], 8);
    EXPECT_DOUBLE_EQ(drag.state[0], (8.0 - 1920) * 960 / (2 * 1920));
    EXPECT_DOUBLE_EQ(change[1], -20);
    EXPECT_DOUBLE_EQ(drag.state[1], -5);
    // No frame: nothing changes and nothing is kept.
    drag = {{10, 10}};
    change = cm::crop_resolution_change(&drag, {1920, 1080}, {0, 0});
    EXPECT_EQ(change, (std::array<double, 2>{0, 0}));
    EXPECT_EQ(drag.state, (std::array<double, 2>{0, 0}));
}

TEST(Capture_Preview, ACroppedCameraWidensSoTheSceneKeepsItsSize) {
    graph::Node* node = graph::new_node(&app_test::registry(), app_test::kind("Node_Camera"));
    ASSERT_NE(node, nullptr);
    auto* cam = graph::node_data<nodes::Node_Camera>(node);
    cam->display_resolution[0] = 1920;
    cam->display_resolution[1] = 1080;
    cam->exposed.projection = cindrova_simulator::Camera_Projection::Perspective;
    cam->exposed.field_of_view = 60;
    cm::crop_apply(cam, {40, -20});
    EXPECT_DOUBLE_EQ(double(cam->display_resolution[0]), 1960);
    EXPECT_DOUBLE_EQ(double(cam->display_resolution[1]), 1060);
    EXPECT_NEAR(std::tan(cam->exposed.field_of_view * M_PI / 360) / std::tan(M_PI / 6), 1960.0 / 1920.0, 1e-12);
    cam->exposed.projection = cindrova_simulator::Camera_Projection::Orthographic;
    cam->exposed.orthographic_width = 10;
    const double fov = cam->exposed.field_of_view;
    cm::crop_apply(cam, {-980, 0});
    EXPECT_DOUBLE_EQ(cam->exposed.orthographic_width, 5);
    EXPECT_DOUBLE_EQ(cam->exposed.field_of_view, fov);
    graph::delete_node(node);
}

struct Capture_Preview_Project : app_test::App_Test {
    void SetUp() override {
        App_Test::SetUp();
        cm::new_project(true);
    }
};

TEST_F(Capture_Preview_Project, TheLastRenderNodeUnlessTheProjectNamesAnother) {
    cm::Project* p = cm::app().current;
    const std::vector<graph::Node*> before = cm::capture_preview_render_nodes(p);
    ASSERT_EQ(before.size(), 1u);
    graph::Node* second = graph::new_node(&app_test::registry(), app_test::kind("Node_Render"));
    graph::add_node_without_selecting(p->graph, second);
    const std::vector<graph::Node*> renders = cm::capture_preview_render_nodes(p);
    ASSERT_EQ(renders.size(), 2u);
    p->current_render_node_id = 0;
    EXPECT_EQ(cm::capture_preview_render_node(p), renders[1]);
    p->current_render_node_id = renders[0]->id;
    EXPECT_EQ(cm::capture_preview_render_node(p), renders[0]);
    // Relabelling the other node keeps the choice; a stale id falls back.
    renders[1]->label = "Beauty";
    EXPECT_EQ(cm::capture_preview_render_node(p), renders[0]);
    EXPECT_EQ(cm::capture_preview_render_label(renders, renders[1]), "Beauty");
    renders[0]->label.clear();
    EXPECT_EQ(cm::capture_preview_render_label(renders, renders[0]), "Render 1");
    p->current_render_node_id = 0xdeadbeef;
    EXPECT_EQ(cm::capture_preview_render_node(p), renders[1]);
}

TEST_F(Capture_Preview_Project, OnlyTheRowsSourcesAreMapped) {
    graph::Node* n = cm::capture_preview_render_node(cm::app().current);
    ASSERT_NE(n, nullptr);
    auto* r = graph::node_data<nodes::Node_Render>(n);
    while (!r->rows.empty()) nodes::node_render_remove_row(r, r->rows.back().get());
    nodes::node_render_add_row(r, CT::Smoke, false);
    EXPECT_TRUE(cm::capture_type_mapped(r, CT::Smoke));
    EXPECT_FALSE(cm::capture_type_mapped(r, CT::Albedo));
    nodes::node_render_add_row(r, CT::Albedo, false);
    EXPECT_TRUE(cm::capture_type_mapped(r, CT::Albedo));
}

}  // namespace

namespace {

TEST(Automatic_Thumbnail, TheMiddleOfTheRenderRangeAtMost400PixelsWide) {
    EXPECT_EQ(cm::automatic_thumbnail_frame(nullptr), 120);
    nodes::Node_Render r{};
    r.first_frame = 10;
    r.unbounded_num_frames = 40;
    r.stride_frames = 1;
    EXPECT_EQ(cm::automatic_thumbnail_frame(&r), 30);
    r.unbounded_num_frames = 5;
    r.stride_frames = 1;
    EXPECT_EQ(cm::automatic_thumbnail_frame(&r), 13) << "12.5 rounds away from zero";
    struct Case {
        std::array<int64_t, 2> output;
        std::array<int32_t, 2> size;
    };
    const Case cases[] = {
        {{1920, 1080}, {400, 225}}, {{300, 300}, {300, 300}}, {{500, 1000}, {400, 800}}, {{0, 10}, {0, 0}}};
    for (const Case& c : cases) EXPECT_EQ(cm::automatic_thumbnail_size(c.output), c.size) << c.output[0];
}

// At its frame the render as the viewport composes it, upright and without
// the gizmos over the view, becomes the project's thumbnail, and the saved
// file carries it; an export, another frame or a thumbnail of the user's
// leave the thumbnail as it was.
TEST_F(Capture_Preview_Project, TheViewportImageBecomesTheThumbnailAtItsFrameAndIsSaved) {
    std::string why;
    if (!cindrova_testing::shared_gl(&why)) GTEST_SKIP() << why;
    cm::Project* p = cm::app().current;
    graph::Node* simulation = graph::find_single_simulation_node(p->graph);
    ASSERT_NE(simulation, nullptr);
    const double rate = graph::node_data<nodes::Node_Simulation>(simulation)->timestep;
    const int64_t frame =
        cm::automatic_thumbnail_frame(graph::node_data<nodes::Node_Render>(cm::capture_preview_render_node(p)));
    ASSERT_TRUE(cm::viewport_render_init(64, 64));
    // The render: its bottom half blue, the top half red (the texture's first
    // row is the bottom one); the overlay a green gizmo over all of the view.
    std::vector<uint8_t> texels, gizmo;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            const bool red = y >= 32;
            texels.insert(texels.end(), {uint8_t(red ? 255 : 0), 0, uint8_t(red ? 0 : 255), 255});
            gizmo.insert(gizmo.end(), {0, 255, 0, 255});
        }
    GLuint render = 0;
    gl::glCreateTextures(GL_TEXTURE_2D, 1, &render);
    gl::glTextureStorage2D(render, 1, GL_RGBA8, 64, 64);
    gl::glTextureSubImage2D(render, 0, 0, 0, 64, 64, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    gl::glTextureSubImage2D(cm::app().viewport.render_state->accumulation_texture, 0, 0, 0, 64, 64, GL_RGBA,
                            GL_UNSIGNED_BYTE, gizmo.data());
    auto sim = std::make_unique<cs::Context>();
    sim->textures[size_t(cs::Texture_Name::Render_Final)].current_handle = render;
    sim->sim_ctx.output_size[0] = 64;
    sim->sim_ctx.output_size[1] = 32;
    p->thumbnail.reset();
    sim->sim_ctx.simulation_time = double(frame + 1) / rate;
    cm::handle_automatic_thumbnail_creation(sim.get(), p, false);
    EXPECT_EQ(p->thumbnail, nullptr) << "another frame";
    sim->sim_ctx.simulation_time = double(frame) / rate;
    cm::handle_automatic_thumbnail_creation(sim.get(), p, true);
    EXPECT_EQ(p->thumbnail, nullptr) << "during an export";
    cm::handle_automatic_thumbnail_creation(sim.get(), p, false);
    ASSERT_NE(p->thumbnail, nullptr);
    int w = 0, h = 0, n = 0;
    uint8_t* rgb = stbi_load_from_memory(p->thumbnail->image.data(), int(p->thumbnail->image.size()), &w, &h, &n, 3);
    ASSERT_NE(rgb, nullptr);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 32);
    // Upright: red above, blue below, and no green of the gizmo.
    EXPECT_GT(rgb[0], 200);
    EXPECT_LT(rgb[1], 60);
    EXPECT_LT(rgb[2], 60);
    const size_t bottom = size_t((h - 1) * w) * 3;
    EXPECT_LT(rgb[bottom], 60);
    EXPECT_LT(rgb[bottom + 1], 60);
    EXPECT_GT(rgb[bottom + 2], 200);
    stbi_image_free(rgb);
    EXPECT_FALSE(p->thumbnail->animated);
    // The saved file keeps it.
    app_test::Exe_Folder exe;
    exe.up("automatic_thumbnail_test");
    kio::Context* files = cm::app().kio;
    cm::app().kio = &exe.ctx;
    const std::string path = exe.path("automatic_thumbnail.cindr");
    ASSERT_TRUE(cm::dump_project(p, path));
    cm::Project* loaded = nullptr;
    ASSERT_EQ(cm::load_project_from_file(path, nullptr, &loaded), serialize::Reader_Error::None);
    ASSERT_NE(loaded->thumbnail, nullptr);
    EXPECT_EQ(loaded->thumbnail->image, p->thumbnail->image);
    cm::delete_project(loaded);
    cm::app().kio = files;
    exe.down();
    // A thumbnail the user chose stays.
    const std::vector<uint8_t> mine = {1, 2, 3};
    p->thumbnail = cm::load_thumbnail_custom(mine);
    p->thumbnail->animated = true;
    cm::handle_automatic_thumbnail_creation(sim.get(), p, false);
    EXPECT_EQ(p->thumbnail->image, mine);
    gl::glDeleteTextures(1, &render);
    cm::viewport_render_fini();
}

}  // namespace
