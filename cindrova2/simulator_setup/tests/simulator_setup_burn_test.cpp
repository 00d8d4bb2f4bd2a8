// The built-in default project, set up and stepped by the real set-up, the
// real driver and the real programs for 300 frames: it must burn and stay
// bounded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/registry.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator/textures.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "cindrova2/simulator_setup/simulator_setup_shapes.h"
#include "cindrova2/simulator_setup/tests/missing_sources.h"
#include "cindrova2/tools/default_scene.h"
#include "testing/headless_gl.h"

using namespace cindrova_simulator;

namespace {

using setup_test::Missing_Sources;

std::vector<float> read_volume(const Texture_Swap_Chain& c) {
    gl::glFinish();
    std::vector<float> out(size_t(c.w) * c.h * c.d * 4);
    gl::glGetTextureImage(GLuint(c.current_handle), 0, GL_RGBA, GL_FLOAT, GLsizei(out.size() * sizeof(float)),
                          out.data());
    return out;
}

}  // namespace

TEST(Default_Project, BurnsForThreeHundredFramesAndStaysBounded) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    cindrova2::init_graph_registry();
    std::string message;
    cindrova2::Project* project = cindrova2::build_default_project(&cindrova2::graph_registry(), &message);
    ASSERT_NE(project, nullptr) << message;

    // The default grid (128 x 128 x 256 of 0.1 m) takes minutes a step on a
    // CPU rasteriser: the same domain in voxels four times as large, every
    // other setting the project's own.
    nodes::Node_Simulation* sim = nullptr;
    for (graph::Node* n : project->graph->nodes)
        if (auto* s = cindrova2::node_as<nodes::Node_Simulation>(n)) sim = s;
    ASSERT_NE(sim, nullptr);
    const double voxel = sim->voxel_size * 4;
    for (int i = 0; i < 3; i++) sim->requested_num_voxels[size_t(i)].value = sim->num_voxels[size_t(i)].value / 4;
    sim->requested_voxel_size = voxel;
    sim->requested_upscaling = sim->upscaling;
    sim->should_apply_new_resolution = true;

    Missing_Sources missing;
    std::printf("empty programs for the sources still missing: %zu\n", missing.names.size());
    auto ctx = std::make_unique<Context>();
    init_simulator(*ctx, nullptr);
    project->playing = true;
    cindrova2::run_request = 0;
    cindrova2::setup_ready = false;
    cindrova2::app().viewport_rect = {0, 0, 800, 600};
    cindrova2::app().viewport_render_target = {1920, 1080};

    const double dt = 1.0 / 60.0;
    double peak_temperature = 0, peak_flames = 0, peak_cfl = 0, first_lift = -1, last_lift = 0;
    float ignition = 0;
    for (int frame = 0; frame < 300; frame++) {
        const double time = frame * dt;
        cindrova2::do_simulation_setup(project, ctx.get(), Draw_Mode::No_Render, time);
        do_simulation(ctx.get(), Draw_Mode::No_Render, time);
        if (frame % 10 != 9) continue;
        const Simulation_Context& s = ctx->sim_ctx;
        ignition = s.advection_uniforms.sim.combustion_ignition_temperature;
        const std::vector<float> a = read_volume(ctx->textures[size_t(Texture_Name::Advection)]);
        const std::vector<float> v = read_volume(ctx->textures[size_t(Texture_Name::Velocity)]);
        const Texture_Swap_Chain& c = ctx->textures[size_t(Texture_Name::Advection)];
        double hottest = 0, flames = 0, fastest = 0, heat = 0, heat_z = 0;
        size_t fastest_at = 0;
        bool finite = true;
        for (size_t i = 0; i < a.size(); i += 4) {
            finite = finite && std::isfinite(a[i]) && std::isfinite(a[i + 1]) && std::isfinite(v[i]) &&
                     std::isfinite(v[i + 1]) && std::isfinite(v[i + 2]);
            hottest = std::max(hottest, double(a[i + 1]));
            flames = std::max(flames, double(a[i + 3]));
            const double speed =
                std::sqrt(double(v[i]) * v[i] + double(v[i + 1]) * v[i + 1] + double(v[i + 2]) * v[i + 2]);
            if (speed > fastest) {
                fastest = speed;
                fastest_at = i;
            }
            const size_t z = (i / 4) / (size_t(c.w) * c.h);
            heat += a[i + 1];
            heat_z += a[i + 1] * (double(z) + 0.5);
        }
        ASSERT_TRUE(finite) << "frame " << frame;
        // A velocity of 1 moves 100 voxels a second.
        const double cfl = fastest * 100.0 / s.timestep;
        const double lift = heat > 0 ? heat_z / heat : 0;
        if (first_lift < 0 && heat > 0) first_lift = lift;
        last_lift = lift;
        peak_temperature = std::max(peak_temperature, hottest);
        peak_flames = std::max(peak_flames, flames);
        peak_cfl = std::max(peak_cfl, cfl);
        const size_t cell = fastest_at / 4;
        std::printf("  fastest at (%zu, %zu, %zu): v (%.2f %.2f %.2f) volume (%.3f %.0f %.3f %.3f)\n", cell % c.w,
                    (cell / c.w) % c.h, cell / (size_t(c.w) * c.h), v[fastest_at], v[fastest_at + 1],
                    v[fastest_at + 2], a[fastest_at], a[fastest_at + 1], a[fastest_at + 2], a[fastest_at + 3]);
        std::printf("frame %3d  T max %7.1f K  flames max %.3f  speed max %.3f  CFL %.2f  heat centre z %.1f of %u\n",
                    frame + 1, hottest, flames, fastest, cfl, lift, c.d);
        EXPECT_LT(cfl, 8.0) << "frame " << frame;   // one step carries a parcel a few voxels at most
    }
    EXPECT_GT(peak_temperature, ignition);   // the fuel ignites
    EXPECT_GT(peak_flames, 0.05);            // flames appear
    EXPECT_GT(last_lift, first_lift + 2);    // hot gas rises
    const std::vector<float> a = read_volume(ctx->textures[size_t(Texture_Name::Advection)]);
    double heat = 0;
    for (size_t i = 1; i < a.size(); i += 4) heat += a[i];
    EXPECT_GT(heat, 0.0);                    // and stays in the domain
    std::printf("peak T %.1f K (ignition %.0f), peak flames %.3f, peak CFL %.2f\n", peak_temperature, ignition,
                peak_flames, peak_cfl);
    release_simulator(*ctx);
    cindrova2::delete_project(project);
}
