// The step's programs specialized for the scene's features compute what the
// general programs compute, bit for bit: the default project, and the same
// with a wind, its chaos and the emitter's divergence noise, stepped through
// the real set-up and driver once with the general programs and once with
// the specialized ones.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_emitter.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/nodes/node_volume.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry/registry.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/programs.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "cindrova2/simulator_setup/simulator_setup_shapes.h"
#include "cindrova2/tools/default_scene.h"
#include "simulator_gl_checks.h"
#include "simulator_setup_fixture.h"
#include "testing/headless_gl.h"

using namespace cindrova_simulator;

namespace {

struct Fields {
    std::vector<float> velocity, volume, display;   // the display volume: what the masking pass wrote
    std::string inject_defines;   // what the injection program was specialized with
    std::string all_defines;      // those of every program
};

std::vector<float> read_field(const Texture_Swap_Chain& c, int64_t offset = 0) {
    gl::glFinish();
    std::vector<float> out(size_t(c.w) * c.h * c.d * 4);
    gl::glGetTextureImage(GLuint(get_texture_chain_handle(c, offset)), 0, GL_RGBA, GL_FLOAT, GLsizei(out.size() * sizeof(float)),
                          out.data());
    return out;
}

template <class T>
T* first_of(cindrova2::Project* project) {
    for (graph::Node* n : project->graph->nodes)
        if (auto* d = graph::node_as<T>(n)) return d;
    return nullptr;
}

// The default project on an eighth of its grid, `tweak`ed, for `frames` frames.
Fields run(bool specialized, int frames, const std::function<void(cindrova2::Project*)>& tweak) {
    Fields out;
    cindrova2::init_graph_registry();
    std::string message;
    cindrova2::Project* project = cindrova2::build_default_project(cindrova2::app().graphs.registry.get(), &message);
    EXPECT_NE(project, nullptr) << message;
    if (!project) return out;
    auto* sim = first_of<nodes::Node_Simulation>(project);
    EXPECT_NE(sim, nullptr);
    if (!sim) return out;
    for (int i = 0; i < 3; i++) sim->requested_num_voxels[size_t(i)].value = sim->num_voxels[size_t(i)].value / 8;
    sim->requested_voxel_size = sim->voxel_size * 8;
    sim->requested_upscaling = sim->upscaling;
    sim->should_apply_new_resolution = true;
    if (tweak) tweak(project);

    set_program_specialization(specialized);
    auto ctx = setup_test::start_playing(project);
    for (int frame = 0; frame < frames; frame++) {
        const double time = frame / 60.0;
        cindrova2::do_simulation_setup(project, ctx.get(), Draw_Mode::No_Render, time);
        do_simulation(ctx.get(), Draw_Mode::No_Render, time);
    }
    out.velocity = read_field(ctx->textures[size_t(Texture_Name::Velocity)]);
    out.volume = read_field(ctx->textures[size_t(Texture_Name::Advection)]);
    out.display = read_field(ctx->textures[size_t(Texture_Name::Advection)], 1);
    const Program_Type inject = inject_program(int(ctx->sim_ctx.simulation_mode), ctx->sim_ctx.uniforms_distance_ops_max_depth);
    out.inject_defines = ctx->specializations.current[size_t(inject)];
    for (int i = 0; i < PROGRAM_TYPE_COUNT; i++) out.all_defines += ctx->specializations.current[size_t(i)];
    set_program_specialization(true);
    release_simulator(*ctx);
    cindrova2::delete_project(project);
    return out;
}

}  // namespace

TEST(Specialized_Programs, StepTheSameFieldsAsTheGeneralOnes) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    struct Case {
        const char* scene;
        std::function<void(cindrova2::Project*)> tweak;
        const char* expected_define;   // one line the specialized program must have
    };
    const Case cases[] = {
        {"the default project", nullptr, "#define WIND_DRIVE 0"},
        {"with a wind, its chaos and divergence noise",
         [](cindrova2::Project* p) {
             auto* sim = first_of<nodes::Node_Simulation>(p);
             sim->wind_speed = 4;
             sim->wind_direction = {1, 0.5, 0};
             sim->wind_chaos = 2;
             if (auto* e = first_of<nodes::Node_Emitter>(p)) e->divergence_rnd_intensity = 60;
         },
         "#define WIND_CHAOS 1"},
        {"sharpened, with a noise modulation of the smoke",
         [](cindrova2::Project* p) {
             auto* volume = first_of<nodes::Node_Volume>(p);
             volume->volume_post_process = Volume_Post_Process_Type::Sharpen;
             volume->sharpen_smoke_intensity = 80;
             volume->sharpen_flames_intensity = 40;
             nodes::Node_Volume_Modulation& m = volume->modulations[0];
             m.active = true;
             m.source_combustion = Modulation_Source_Elements_Combustion::Noise;
             m.target_combustion = Modulation_Target_Elements_Combustion::Smoke;
             m.operator_combustion = Modulation_Operator_Combustion::Multiply;
         },
         "#define MASK_SOURCES 0x10000"},
    };
    for (const Case& c : cases) {
        const Fields general = run(false, 6, c.tweak);
        const Fields specialized = run(true, 6, c.tweak);
        EXPECT_TRUE(general.inject_defines.empty()) << c.scene;
        EXPECT_NE(specialized.all_defines.find(c.expected_define), std::string::npos)
            << c.scene << ": " << specialized.all_defines;
        ASSERT_FALSE(general.volume.empty()) << c.scene;
        EXPECT_EQ(setup_test::first_difference(general.velocity, specialized.velocity), -1) << c.scene << ": velocity";
        EXPECT_EQ(setup_test::first_difference(general.volume, specialized.volume), -1) << c.scene << ": volume";
        EXPECT_EQ(setup_test::first_difference(general.display, specialized.display), -1)
            << c.scene << ": display volume";
        // The scene has content: the emitter has emitted.
        float most = 0;
        for (size_t i = 0; i < general.volume.size(); i += 4) most = std::max(most, general.volume[i + 2]);
        EXPECT_GT(most, 0.0f) << c.scene << ": no fuel";
    }
}
