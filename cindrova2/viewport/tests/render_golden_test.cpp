// The images of the built-in default project at each render quality, kept
// as reference images: the viewport render (Scene tab) and the export render
// of the project's Render node (the Export Preview tab, which renders as an
// export does), each through the window's simulate-and-render step at every
// preset of the viewport's quality menu. The volume is a fixed field written into the
// grid (a ball of smoke with a hot, burning core) so that the images do not
// depend on the simulation; the passes that make the image (mips, light
// volume, scattering, the ray-march, shapes, ground, sky and post-process)
// are all the project's own.
//
// A change to the renderer that is meant to leave the image as it was must
// pass unchanged. One meant to change it writes new reference images:
//   CINDROVA_WRITE_GOLDEN=1 build/cindrova2/viewport/cindrova2_render_golden_tests
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/commands/global_commands.h"
#include "cindrova2/config.h"
#include "cindrova2/frame.h"
#include "cindrova2/nodes/node_camera.h"
#include "cindrova2/nodes/node_shading.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/shader_preprocess.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/simulator_run_render.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/tools/default_scene.h"
#include "graph/graph.h"
#include "testing/headless_gl.h"

namespace {

namespace cm = cindrova2;
namespace cs = cindrova_simulator;

constexpr int GRID = 32;        // voxels a side
constexpr int W = 128, H = 72;  // the viewport panel, in pixels

// A reference image: RGBA8, rows bottom up as the texture holds them.
struct Image {
    int w = 0, h = 0;
    std::vector<uint8_t> rgba;
};

std::string golden_path(const std::string& name) {
    return std::string(CINDROVA_RENDER_GOLDEN_DIR) + "/" + name + ".pam";
}

// Netpbm's PAM: a text header, then the bytes.
bool write_pam(const std::string& path, const Image& image) {
    std::ofstream out(path, std::ios::binary);
    out << "P7\nWIDTH " << image.w << "\nHEIGHT " << image.h << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    out.write(reinterpret_cast<const char*>(image.rgba.data()), std::streamsize(image.rgba.size()));
    return bool(out);
}

bool read_pam(const std::string& path, Image* image) {
    std::ifstream in(path, std::ios::binary);
    std::string word;
    int depth = 0, maxval = 0;
    while (in >> word && word != "ENDHDR") {
        if (word == "WIDTH")
            in >> image->w;
        else if (word == "HEIGHT")
            in >> image->h;
        else if (word == "DEPTH")
            in >> depth;
        else if (word == "MAXVAL")
            in >> maxval;
    }
    if (word != "ENDHDR" || depth != 4 || maxval != 255 || image->w <= 0 || image->h <= 0) return false;
    in.get();  // the newline after the header
    image->rgba.resize(size_t(image->w) * size_t(image->h) * 4);
    in.read(reinterpret_cast<char*>(image->rgba.data()), std::streamsize(image->rgba.size()));
    return bool(in);
}

// The volume's channels (smoke, temperature, fuel, flames) of the fixed
// field at voxel (x, y, z): a ball of thin smoke above the floor with a
// hot, burning core that shows through it.
std::vector<float> fixed_field(uint32_t nx, uint32_t ny, uint32_t nz) {
    std::vector<float> v(size_t(nx) * ny * nz * 4, 0.0f);
    for (uint32_t z = 0; z < nz; z++)
        for (uint32_t y = 0; y < ny; y++)
            for (uint32_t x = 0; x < nx; x++) {
                const double dx = (x + 0.5) / nx - 0.5, dy = (y + 0.5) / ny - 0.5, dz = (z + 0.5) / nz - 0.4;
                const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
                float* p = &v[((size_t(z) * ny + y) * nx + x) * 4];
                if (r > 0.4) continue;
                const double core = std::max(0.0, 1.0 - r / 0.2);
                p[0] = float(0.05 * (1.0 - r / 0.4));
                p[1] = float(2000.0 * core);
                p[2] = float(0.5 * core);
                p[3] = float(core);
            }
    return v;
}

constexpr int64_t SCENE_TAB = 0, EXPORT_PREVIEW_TAB = 1;

class Render_Golden : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!cindrova_testing::shared_gl()) return;
        cs::set_shader_sources(cs::builtin_shader_sources());
        sim_ = new cs::Context;
        cs::init_simulator(*sim_, nullptr);
    }
    static void TearDownTestSuite() {
        if (sim_) cs::release_simulator(*sim_);
        delete sim_;
        sim_ = nullptr;
    }

    void SetUp() override {
        if (!sim_) GTEST_SKIP() << "no OpenGL context";
        cm::init_graph_registry();
        std::string message;
        project_ = cm::build_default_project(cm::app().graphs.registry.get(), &message);
        ASSERT_NE(project_, nullptr) << message;
        nodes::Node_Simulation* simulation = nullptr;
        for (graph::Node* node : project_->graph->nodes)
            if (auto* s = graph::node_as<nodes::Node_Simulation>(node)) simulation = s;
        ASSERT_NE(simulation, nullptr);
        // The project's domain on a small grid.
        const double width = simulation->voxel_size * double(simulation->num_voxels[0].value);
        for (int i = 0; i < 3; i++) simulation->requested_num_voxels[size_t(i)].value = GRID;
        simulation->requested_voxel_size = width / GRID;
        simulation->requested_upscaling = simulation->upscaling;
        simulation->should_apply_new_resolution = true;
        project_->playing = false;
        cm::app().current = project_;
        cm::app().setup.run_request = 0;
        cm::app().setup.setup_ready = false;
        cm::app().viewport_rect = {0, 0, W, H};
        cm::app().viewport_render_target = {W, H};
        cm::app().show_home_screen = false;
        cm::app().config.store->frame_limit = 0;
        cm::Loop_State& loop = *cm::app().run.loop;
        loop.simulator = sim_;
        loop.viewport_drawn = true;
        // The first frame sizes the grid and resets it; then the fixed field.
        project_->viewport_tab = 2;
        frame();
        cs::Texture_Swap_Chain& volume = sim_->textures[size_t(cs::Texture_Name::Advection)];
        ASSERT_EQ(volume.w, uint32_t(GRID));
        const std::vector<float> field = fixed_field(volume.w, volume.h, volume.d);
        for (cs::Handle h : cs::get_texture_chain_storage(volume))
            gl::glTextureSubImage3D(GLuint(h), 0, 0, 0, 0, GLsizei(volume.w), GLsizei(volume.h), GLsizei(volume.d),
                                    GL_RGBA, GL_FLOAT, field.data());
    }
    void TearDown() override {
        cm::app().run.loop->simulator = nullptr;
        cm::app().current = nullptr;
        if (project_) cm::delete_project(project_);
        project_ = nullptr;
    }

    // One frame of the window's simulate-and-render step.
    void frame() {
        cm::simulate_and_render(clock_);
        clock_ += 1.0 / 60.0;
    }

    // The final image of the viewport tab at the quality preset (the
    // viewport's preference and the project's export quality), two frames
    // after the quality was chosen (the checkerboard's two halves).
    Image render(int64_t tab, cm::Render_Quality_Preset_Type preset) {
        const cm::Render_Quality_Settings q = cm::render_quality_preset(preset);
        cm::app().render_quality = q;
        project_->settings.export_quality = q;
        project_->viewport_tab = tab;
        // The Render tab's capture preview is on screen.
        cm::app().preview_widget_id = tab == EXPORT_PREVIEW_TAB ? 1 : 0;
        frame();
        frame();
        return final_image();
    }

    // The Scene tab at the Low quality, the project played a few frames:
    // hybrid particles in view, whose translucency pass records at low
    // resolution while the scene moves.
    void play_with_hybrid_particles() {
        cm::app().render_quality = cm::render_quality_preset(cm::Render_Quality_Preset_Type::Low);
        project_->viewport_tab = SCENE_TAB;
        project_->playing = true;
        for (int i = 0; i < 4; i++) frame();
        ASSERT_TRUE(cs::viewport_hybrid(*sim_)) << "particles in view, drawn with the volume";
        ASSERT_EQ(cm::app().render_quality.SOIT_quality, cm::SOIT_Quality::Low);
    }

    // The viewport's final image as it stands.
    Image final_image() {
        gl::glFinish();
        const cs::Texture_Swap_Chain& final_image = sim_->textures[size_t(cs::Texture_Name::Render_Final)];
        const int64_t* size = sim_->sim_ctx.render_size;
        Image image;
        image.w = int(final_image.w);
        image.h = int(final_image.h);
        EXPECT_GE(image.w, size[0]);
        image.rgba.resize(size_t(image.w) * size_t(image.h) * 4);
        gl::glGetTextureImage(GLuint(final_image.current_handle), 0, GL_RGBA, GL_UNSIGNED_BYTE,
                              GLsizei(image.rgba.size()), image.rgba.data());
        return image;
    }

    static cs::Context* sim_;
    cm::Project* project_ = nullptr;
    double clock_ = 0;
};
cs::Context* Render_Golden::sim_ = nullptr;

struct Case {
    const char* name;
    int64_t tab;
    cm::Render_Quality_Preset_Type preset;
};

TEST_F(Render_Golden, EveryQualityOfTheViewportAndTheExportRenderMatchesItsReferenceImage) {
    using P = cm::Render_Quality_Preset_Type;
    const Case cases[] = {
        {"viewport_low", SCENE_TAB, P::Low},
        {"viewport_medium", SCENE_TAB, P::Medium},
        {"viewport_high", SCENE_TAB, P::High},
        {"export_low", EXPORT_PREVIEW_TAB, P::Low},
        {"export_medium", EXPORT_PREVIEW_TAB, P::Medium},
        {"export_high", EXPORT_PREVIEW_TAB, P::High},
    };
    const bool write = std::getenv("CINDROVA_WRITE_GOLDEN") != nullptr;
    std::vector<Image> made;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image image = render(c.tab, c.preset);
        // Something is drawn: the sky, the ground and the lit smoke.
        double sum = 0;
        for (uint8_t v : image.rgba) sum += v;
        EXPECT_GT(sum, 0.0);
        made.push_back(image);
        if (write) {
            EXPECT_TRUE(write_pam(golden_path(c.name), image));
            continue;
        }
        Image golden;
        ASSERT_TRUE(read_pam(golden_path(c.name), &golden)) << golden_path(c.name);
        ASSERT_EQ(golden.w, image.w);
        ASSERT_EQ(golden.h, image.h);
        // The renderer's tolerance: a level or two where the driver rounds
        // otherwise, at most a few levels at a few pixels (the dithering's
        // edges); none more.
        int64_t off = 0;
        int worst = 0;
        for (size_t i = 0; i < image.rgba.size(); i++) {
            const int d = std::abs(int(image.rgba[i]) - int(golden.rgba[i]));
            worst = std::max(worst, d);
            if (d > 2) off++;
        }
        EXPECT_LE(worst, 8);
        EXPECT_LE(double(off), 0.002 * double(image.rgba.size())) << off << " channel values differ by more than 2";
    }
    // The quality levels are different images: each preset reaches the render.
    ASSERT_EQ(made.size(), std::size(cases));
    for (size_t i = 0; i + 1 < made.size(); i++)
        if (cases[i].tab == cases[i + 1].tab) {
            EXPECT_NE(made[i].rgba, made[i + 1].rgba) << cases[i].name;
        }
}

}  // namespace

// The Render tab renders the capture only while its preview is on screen:
// when another panel fills the window (the floating viewport then shows the
// scene), the frame renders the scene's view, as the Scene tab does.
TEST_F(Render_Golden, TheRenderTabWithoutItsPreviewOnScreenRendersTheScenesView) {
    using P = cm::Render_Quality_Preset_Type;
    const Image scene = render(SCENE_TAB, P::Low);
    const Image capture = render(EXPORT_PREVIEW_TAB, P::Low);
    ASSERT_NE(scene.rgba, capture.rgba) << "the render camera's capture differs from the scene's view";
    // As the main window leaves it when the preview was not drawn.
    cm::app().preview_widget_id = 0;
    frame();
    frame();
    const Image hidden = final_image();
    EXPECT_EQ(hidden.w, scene.w);
    EXPECT_EQ(hidden.h, scene.h);
    EXPECT_TRUE(hidden.rgba == scene.rgba) << "the capture was rendered for a preview nobody sees";
}

// A scene that stands still draws its final image by the second frame after
// what changed and keeps it: the redraws after draw no scene and the image
// stays as it was. Hybrid particles are in view at the Low quality, whose
// translucency pass records at low resolution while the scene moves.
TEST_F(Render_Golden, AStillSceneWithParticlesKeepsItsImageFromTheSecondFrame) {
    ASSERT_NO_FATAL_FAILURE(play_with_hybrid_particles());
    auto* camera = graph::node_as<nodes::Node_Camera>(cm::get_viewport_camera(project_));
    ASSERT_NE(camera, nullptr);
    struct Still_Case {
        const char* name;
        std::function<void()> change;
    };
    const Still_Case cases[] = {
        {"paused while playing", [&] { project_->playing = false; }},
        {"the camera turned",
         [&] {
             camera->exposed.yaw += 5.0;
             camera->yaw += 5.0;
         }},
        {"a render setting changed", [&] { cm::app().render_quality.lighting_quality += 1; }},
    };
    for (const Still_Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.change();
        frame();
        EXPECT_TRUE(cm::app().viewport.scene_drawn) << "the change is drawn";
        frame();
        const Image second = final_image();
        const uint64_t lightings = sim_->viewport_lightings;
        for (int i = 3; i <= 6; i++) {
            frame();
            EXPECT_FALSE(cm::app().viewport.scene_drawn) << "frame " << i << " redraws the scene";
        }
        EXPECT_EQ(sim_->viewport_lightings, lightings);
        const Image kept = final_image();
        EXPECT_TRUE(kept.rgba == second.rgba) << "the kept image differs from the second frame's";
    }
}

// A smoke setting changed while the scene is paused reaches the records of
// the smoke in front of the hybrid particles (Low quality keeps them while
// nothing moves): by the second frame the records and the image are those a
// fresh recording of the new setting gives.
TEST_F(Render_Golden, ASmokeSettingChangedWhilePausedRedoesTheParticlesTranslucency) {
    ASSERT_NO_FATAL_FAILURE(play_with_hybrid_particles());
    nodes::Node_Shading* shading = nullptr;
    for (graph::Node* node : project_->graph->nodes)
        if (auto* s = graph::node_as<nodes::Node_Shading>(node)) shading = s;
    ASSERT_NE(shading, nullptr);
    // The records of the full image: two words a pixel.
    const auto records = [&] {
        gl::glFinish();
        const int64_t* size = sim_->sim_ctx.render_size;
        std::vector<uint32_t> words(size_t(size[0] * size[1]) * 2);
        gl::glGetNamedBufferSubData(sim_->sim_ctx.ssbo_soit_volume, 0, GLsizeiptr(words.size() * 4), words.data());
        return words;
    };
    project_->playing = false;
    frame();
    frame();
    const std::vector<uint32_t> records_before = records();

    shading->smoke_density_scale *= 0.25;
    frame();
    frame();
    const std::vector<uint32_t> records_after = records();
    const Image after = final_image();
    EXPECT_FALSE(records_after == records_before) << "the thinner smoke is recorded";

    // The same scene with its records made afresh.
    sim_->gpu_particles_ctx.soit_cooldown = 10;
    cs::render_viewport(*sim_);
    EXPECT_TRUE(records() == records_after) << "the records kept differ from fresh ones";
    const Image fresh = final_image();
    ASSERT_EQ(fresh.rgba.size(), after.rgba.size());
    int64_t off = 0;
    for (size_t i = 0; i < after.rgba.size(); i++) off += std::abs(int(after.rgba[i]) - int(fresh.rgba[i])) > 2;
    EXPECT_EQ(off, 0) << "channel values that differ from the fresh records' image";
}
