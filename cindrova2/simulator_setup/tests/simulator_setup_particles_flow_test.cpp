// The default project's particle emitter, switched on and sending its
// particles in +x, set up and stepped by the real set-up, driver and
// programs: with velocity injection the fluid the stream crosses moves in +x,
// more at a higher setting; with it off the stream leaves the fluid's x
// momentum as the fire alone gives it.
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <vector>

#include "base/gl/gl.h"
#include "cindrova2/app/app.h"
#include "cindrova2/nodes/node_particles_emitter.h"
#include "cindrova2/nodes/node_simulation.h"
#include "cindrova2/project/project.h"
#include "cindrova2/simulator/context.h"
#include "cindrova2/simulator/simulator_run.h"
#include "cindrova2/simulator_setup/simulator_setup.h"
#include "cindrova2/simulator_setup/simulator_setup_run.h"
#include "simulator_setup_fixture.h"
#include "testing/headless_gl.h"

namespace {

namespace cs = cindrova_simulator;

// The summed x velocity of the grid after `frames` frames, with the
// emitter's velocity injection at `inject_velocity` percent.
double x_momentum_after(double inject_velocity, int frames) {
    cindrova2::Project* project = setup_test::open_default_project(8, 32, 18);
    if (!project) return 0;
    nodes::Node_Simulation* simulation = nullptr;
    nodes::Node_Particles_Emitter* emitter = nullptr;
    for (graph::Node* n : project->graph->nodes) {
        if (graph::node_is_kind(n, "Node_Simulation")) simulation = graph::node_data<nodes::Node_Simulation>(n);
        if (graph::node_is_kind(n, "Node_Particles_Emitter")) {
            n->disabled = false;
            emitter = graph::node_data<nodes::Node_Particles_Emitter>(n);
        }
    }
    EXPECT_NE(simulation, nullptr);
    EXPECT_NE(emitter, nullptr);
    if (!simulation || !emitter) return 0;
    // Ten voxels a second in +x, injecting nothing but velocity.
    const double speed = 10 * simulation->voxel_size;
    emitter->part_injection = true;
    emitter->part_inject_smoke = 0;
    emitter->part_inject_fuel = 0;
    emitter->part_inject_flames = 0;
    emitter->part_inject_velocity = inject_velocity;
    emitter->part_initial_velocity_type = cs::Particles_Initial_Velocity_Type::Velocity_Range;
    emitter->part_min_speed = {speed, 0, 0};
    emitter->part_max_speed = {speed, 0, 0};
    emitter->part_speed_scale = 1;

    auto ctx = std::make_unique<cs::Context>();
    cs::init_simulator(*ctx, nullptr);
    for (int frame = 0; frame < frames; frame++) {
        const double time = frame / 60.0;
        cindrova2::do_simulation_setup(project, ctx.get(), cs::Draw_Mode::No_Render, time);
        cs::do_simulation(ctx.get(), cs::Draw_Mode::No_Render, time);
    }
    EXPECT_TRUE(ctx->sim_ctx.particles_data.has_particles);
    const cs::Texture_Swap_Chain& v = ctx->textures[size_t(cs::Texture_Name::Velocity)];
    std::vector<float> velocity(size_t(v.w) * v.h * v.d * 4);
    gl::glFinish();
    gl::glGetTextureImage(GLuint(v.current_handle), 0, GL_RGBA, GL_FLOAT, GLsizei(velocity.size() * sizeof(float)),
                          velocity.data());
    double sum = 0;
    for (size_t i = 0; i < velocity.size(); i += 4) sum += velocity[i];
    cs::release_simulator(*ctx);
    cindrova2::delete_project(project);
    cindrova2::app().current = nullptr;
    return sum;
}

TEST(Particle_Flow, AStreamMovingInXPushesTheFluidItCrosses) {
    if (!cindrova_testing::shared_gl()) GTEST_SKIP() << "no OpenGL context";
    const int frames = 12;
    const double off = x_momentum_after(0, frames);
    const double low = x_momentum_after(5, frames);
    const double high = x_momentum_after(40, frames);
    std::printf("x momentum after %d frames: injection off %.3f, 5 %% %.3f, 40 %% %.3f\n", frames, off, low, high);
    EXPECT_GT(low, off + 3);
    EXPECT_GT(high, low + 1);
}

}  // namespace
